#include "texture/image.h"

#include <cstring>
#include <new>

#include "texture/dxgi_format.h"

namespace {

// Whether a rectangle lies wholly inside an image, without overflow.
bool Inside(const PixelRect& rect, std::uint32_t width, std::uint32_t height) {
  return rect.x <= width && rect.width <= width - rect.x && rect.y <= height && rect.height <= height - rect.y;
}

}  // namespace

TextureResult ImageBuffer::Allocate(std::uint32_t format, std::uint32_t width, std::uint32_t height) {
  m_pixels.reset();
  const std::uint32_t bytesPerPixel = BitsPerPixel(format) / 8;
  if (bytesPerPixel == 0) return kTextureNotSupported;
  const std::uint64_t rowPitch = std::uint64_t{width} * bytesPerPixel;
  const std::uint64_t size = rowPitch * height;
  if (size > SIZE_MAX / 2) return kTextureOutOfMemory;
  // One byte more than needed, so an empty image still owns a buffer.
  m_pixels.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size) + 1]);
  if (m_pixels == nullptr) return kTextureOutOfMemory;
  m_format = format;
  m_width = width;
  m_height = height;
  m_rowPitch = static_cast<std::size_t>(rowPitch);
  return kTextureOk;
}

TextureResult CropImage(const ImageView& source, const PixelRect& rect, ImageView* crop) {
  const std::uint32_t bytesPerPixel = BitsPerPixel(source.format) / 8;
  if (bytesPerPixel == 0) return kTextureNotSupported;
  if (!Inside(rect, source.width, source.height)) return kTextureInvalidArgument;
  *crop = {source.format, rect.width, rect.height, source.rowPitch,
           source.pixels + std::size_t{rect.y} * source.rowPitch + std::size_t{rect.x} * bytesPerPixel};
  return kTextureOk;
}

TextureResult CopyRectangle(const ImageView& source, const PixelRect& rect, const MutableImageView& destination,
                            std::uint32_t x, std::uint32_t y) {
  if (source.format != destination.format) return kTextureInvalidArgument;
  ImageView from;
  const TextureResult cropped = CropImage(source, rect, &from);
  if (cropped != kTextureOk) return cropped;
  if (!Inside({x, y, rect.width, rect.height}, destination.width, destination.height)) {
    return kTextureInvalidArgument;
  }
  const std::size_t bytesPerPixel = BitsPerPixel(source.format) / 8;
  const std::size_t rowBytes = std::size_t{rect.width} * bytesPerPixel;
  std::uint8_t* to = destination.pixels + std::size_t{y} * destination.rowPitch + std::size_t{x} * bytesPerPixel;
  for (std::uint32_t row = 0; row < rect.height; ++row) {
    std::memcpy(to + row * destination.rowPitch, from.pixels + row * from.rowPitch, rowBytes);
  }
  return kTextureOk;
}
