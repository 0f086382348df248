#pragma once
// Images in memory: a view of rows of pixels, an owning buffer, and the
// rectangle operations the tile capture needs.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "texture/texture_result.h"

struct ImageView {
  std::uint32_t format;  // DXGI value
  std::uint32_t width;
  std::uint32_t height;
  std::size_t rowPitch;  // bytes from one row to the next
  const std::uint8_t* pixels;
};

struct MutableImageView {
  std::uint32_t format;
  std::uint32_t width;
  std::uint32_t height;
  std::size_t rowPitch;
  std::uint8_t* pixels;
};

struct PixelRect {
  std::uint32_t x;
  std::uint32_t y;
  std::uint32_t width;
  std::uint32_t height;
};

// An image that owns its rows, tightly packed. Allocation never throws: a
// failed one leaves the buffer empty and says so. Formats without whole-byte
// pixels are refused with kTextureNotSupported.
class ImageBuffer {
 public:
  TextureResult Allocate(std::uint32_t format, std::uint32_t width, std::uint32_t height);
  bool Empty() const { return m_pixels == nullptr; }
  std::uint8_t* Pixels() { return m_pixels.get(); }
  std::size_t RowPitch() const { return m_rowPitch; }
  ImageView View() const { return {m_format, m_width, m_height, m_rowPitch, m_pixels.get()}; }
  MutableImageView MutableView() { return {m_format, m_width, m_height, m_rowPitch, m_pixels.get()}; }

 private:
  std::unique_ptr<std::uint8_t[]> m_pixels;
  std::uint32_t m_format = 0;
  std::uint32_t m_width = 0;
  std::uint32_t m_height = 0;
  std::size_t m_rowPitch = 0;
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
TextureResult CropImage(const ImageView& source, const PixelRect& rect, ImageView* crop);

// Copies a rectangle of the source into the destination at (x, y), row by
// row, byte for byte. Both images must have the same format and both
// rectangles must fit, else kTextureInvalidArgument.
TextureResult CopyRectangle(const ImageView& source, const PixelRect& rect, const MutableImageView& destination,
                            std::uint32_t x, std::uint32_t y);
