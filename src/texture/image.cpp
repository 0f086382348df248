/*
 * Makes cropped views that point into the source's memory. A bounds check is done first, and
 * nothing is copied.
 */
#include "texture/image.h"

#include "texture/dxgi_format.h"

namespace {

// Whether a rectangle lies wholly inside an image, without overflow.
bool Inside(const PixelRect& rect, std::uint32_t width, std::uint32_t height) {
  // Each side is compared against the space left after the offset, never against offset plus size,
  // so large values cannot wrap. With width 100, x 90 and rect.width 20, the check is 20 <= 10,
  // which fails.
  return rect.x <= width && rect.width <= width - rect.x && rect.y <= height && rect.height <= height - rect.y;
}

}  // namespace

Result CropImage(const ImageView& source, const PixelRect& rect, ImageView* crop) {
  const std::uint32_t bytesPerPixel = BitsPerPixel(source.format) / 8;
  if (bytesPerPixel == 0) {
    return Result::Failure(CodeKind::kHresult, kTextureNotSupported, "cropping the image",
                           "its pixels are not whole bytes");
  }
  if (!Inside(rect, source.width, source.height)) {
    return Result::Failure(CodeKind::kHresult, kTextureInvalidArgument, "cropping the image",
                           "the rectangle is not inside the image");
  }
  *crop = {source.format, rect.width, rect.height, source.rowPitch,
           source.pixels + std::size_t{rect.y} * source.rowPitch + std::size_t{rect.x} * bytesPerPixel};
  return {};
}
