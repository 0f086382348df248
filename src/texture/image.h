#pragma once
// Images in memory: a view of rows of pixels and the crop the tile capture
// needs.
#include <cstddef>
#include <cstdint>

#include "base/result.h"
#include "texture/texture_codes.h"

struct ImageView {
  std::uint32_t format;  // DXGI value
  std::uint32_t width;
  std::uint32_t height;
  std::size_t rowPitch;  // bytes from one row to the next
  const std::uint8_t* pixels;
};

struct PixelRect {
  std::uint32_t x;
  std::uint32_t y;
  std::uint32_t width;
  std::uint32_t height;
};

// The square of side `height` centred across the width: each half is
// truncated on its own, so the square may sit half a pixel off centre.
// A frame taller than wide gives a square that does not fit.
inline PixelRect CentredSquare(std::uint32_t width, std::uint32_t height) {
  return {width / 2u - height / 2u, 0, height, height};
}

// A view of a rectangle of the source without copying any pixel. Fails with
// kTextureInvalidArgument when the rectangle does not lie wholly inside the
// source, and kTextureNotSupported for formats without whole-byte pixels.
Result CropImage(const ImageView& source, const PixelRect& rect, ImageView* crop);
