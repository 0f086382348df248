/*
 * Writes one image as an uncompressed TGA. FindTgaEncoding maps a DXGI format to header fields and
 * a per-row conversion. TgaEncoder::Begin must succeed before WriteHeader or WriteRows are used,
 * because it fixes the encoding and the output row size. WriteTga sizes one buffer to a strip of
 * whole rows and puts the header at its front. It then fills strip after strip from the source
 * rows and passes each strip to the sink in file order, stopping at the first failed write.
 */
#include "texture/tga_encoder.h"

#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "texture/dxgi_format.h"

// The header is copied out as memory, and pixels are read as 32-bit words, so both depend on the
// byte order.
static_assert(std::endian::native == std::endian::little, "pixels and headers are laid out little-endian");

namespace {

// Four pixels at a time in SSE2 registers on both builds.
using Pixels4 = std::uint32_t __attribute__((vector_size(16)));

// Exchanges bytes 0 and 2 of each 4-byte pixel and keeps bytes 1 and 3. Bytes 11 22 33 44 read as
// the word 0x44332211, become 0x44112233, and are written out as 33 22 11 44. memcpy allows
// unaligned rows.
void SwapRedBlue(const std::uint8_t* from, std::uint8_t* to, std::uint32_t count) {
  std::uint32_t i = 0;
  // Eight pixels (32 bytes) are handled per pass; the loop at 482 finishes the last zero to seven
  // pixels one at a time.
  for (; i + 8 <= count; i += 8) {
    Pixels4 a, b;
    std::memcpy(&a, from + 4 * i, 16);
    std::memcpy(&b, from + 4 * i + 16, 16);
    a = (a & 0xFF00FF00u) | ((a >> 16) & 0xFFu) | ((a & 0xFFu) << 16);
    b = (b & 0xFF00FF00u) | ((b >> 16) & 0xFFu) | ((b & 0xFFu) << 16);
    std::memcpy(to + 4 * i, &a, 16);
    std::memcpy(to + 4 * i + 16, &b, 16);
  }
  for (; i < count; ++i) {
    std::uint32_t p;
    std::memcpy(&p, from + 4 * i, 4);
    p = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
    std::memcpy(to + 4 * i, &p, 4);
  }
}

// The output is packed at 3 bytes per pixel while the source steps 4.
void DropFourth(const std::uint8_t* from, std::uint8_t* to, std::uint32_t count) {
  if (count == 0) return;
  // Each pixel is stored as four bytes whose last one the next pixel
  // overwrites; the last pixel is stored as three bytes.
  for (std::uint32_t i = 0; i + 1 < count; ++i) std::memcpy(to + 3 * i, from + 4 * i, 4);
  // Writing only three bytes for the last pixel keeps the output at exactly 3 * count bytes. With
  // count 2, bytes 0 to 3 are written and then bytes 3 to 5, giving 6 bytes.
  std::memcpy(to + 3 * (count - 1), from + 4 * (count - 1), 3);
}

}  // namespace

// The low bits of imageDescriptor count alpha bits (8, 1 or 0), and kTgaTopLeftOrigin marks the
// first row as the top. In every kCopy entry sourceBytes equals fileBytes, which WriteRows relies
// on.
bool FindTgaEncoding(std::uint32_t format, TgaEncoding* encoding) {
  switch (format) {
    case dxgi::kR8G8B8A8Unorm:
    case dxgi::kR8G8B8A8UnormSrgb:
      *encoding = {kTgaTrueColour, 32, kTgaTopLeftOrigin | 8, 4, 4, TgaConversion::kSwapRedBlue};
      return true;
    case dxgi::kB8G8R8A8Unorm:
    case dxgi::kB8G8R8A8UnormSrgb:
      *encoding = {kTgaTrueColour, 32, kTgaTopLeftOrigin | 8, 4, 4, TgaConversion::kCopy};
      return true;
    case dxgi::kB8G8R8X8Unorm:
    case dxgi::kB8G8R8X8UnormSrgb:
      *encoding = {kTgaTrueColour, 24, kTgaTopLeftOrigin, 4, 3, TgaConversion::kDropFourth};
      return true;
    case dxgi::kB5G5R5A1Unorm:
      *encoding = {kTgaTrueColour, 16, kTgaTopLeftOrigin | 1, 2, 2, TgaConversion::kCopy};
      return true;
    case dxgi::kR8Unorm:
    // R8 and A8 are both written as a single greyscale channel.
    case dxgi::kA8Unorm:
      *encoding = {kTgaBlackAndWhite, 8, kTgaTopLeftOrigin, 1, 1, TgaConversion::kCopy};
      return true;
    default:
      return false;
  }
}

Result TgaEncoder::Begin(const ImageView& image) {
  if (!FindTgaEncoding(image.format, &m_encoding)) {
    return Result::Failure(CodeKind::kHresult, kTextureNotSupported, "encoding the TGA file",
                           "a TGA file does not take the format " + std::to_string(image.format));
  }
  // The header stores width and height as 16-bit fields.
  if (image.width > 0xFFFF || image.height > 0xFFFF) {
    return Result::Failure(CodeKind::kHresult, kTextureNotSupported, "encoding the TGA file",
                           "a TGA file is at most 65535 pixels wide and high, the image is " +
                               std::to_string(image.width) + " x " + std::to_string(image.height));
  }
  m_image = image;
  // Sized from fileBytes, not the source: for example, 1920 wide BGRX gives 5760 bytes per row.
  m_rowBytes = std::size_t{image.width} * m_encoding.fileBytes;
  return {};
}

void TgaEncoder::WriteHeader(std::uint8_t* out) const {
  TgaHeader header{};
  header.imageType = m_encoding.imageType;
  header.width = static_cast<std::uint16_t>(m_image.width);
  // No truncation happens here, because Begin refused sides above 0xFFFF.
  header.height = static_cast<std::uint16_t>(m_image.height);
  header.pixelDepth = m_encoding.pixelDepth;
  header.imageDescriptor = m_encoding.imageDescriptor;
  std::memcpy(out, &header, sizeof header);
}

void TgaEncoder::WriteRows(std::uint32_t first, std::uint32_t count, std::uint8_t* out) const {
  const std::uint8_t* from = m_image.pixels + std::size_t{first} * m_image.rowPitch;
  // The source advances by rowPitch and the output by m_rowBytes, so padding in the source rows is
  // not carried into the file.
  for (std::uint32_t row = 0; row < count; ++row, from += m_image.rowPitch, out += m_rowBytes) {
    switch (m_encoding.conversion) {
      case TgaConversion::kCopy:
        std::memcpy(out, from, m_rowBytes);
        break;
      case TgaConversion::kSwapRedBlue:
        SwapRedBlue(from, out, m_image.width);
        break;
      case TgaConversion::kDropFourth:
        DropFourth(from, out, m_image.width);
        break;
    }
  }
}

Result WriteTga(const ImageView& image, const TgaSink& sink, std::size_t stripBytes) {
  TgaEncoder encoder;
  const Result begun = encoder.Begin(image);
  if (!begun.Ok()) return begun;
  const std::size_t rowBytes = encoder.RowBytes();
  // For example, a 256 KiB strip with 4096-byte rows gives 64 rows. A zero-width image has no row
  // bytes, so all rows go in one strip.
  std::size_t rowsPerStrip = rowBytes == 0 ? image.height : stripBytes / rowBytes;
  // A single row larger than stripBytes still gets a strip to itself.
  if (rowsPerStrip == 0) rowsPerStrip = 1;
  // A zero-height image makes this 0, and the buffer then holds only the header.
  if (rowsPerStrip > image.height) rowsPerStrip = image.height;
  // The nothrow allocation yields null instead of throwing, and the null is reported as
  // kTextureOutOfMemory.
  std::unique_ptr<std::uint8_t[]> strip(new (std::nothrow) std::uint8_t[sizeof(TgaHeader) + rowsPerStrip * rowBytes]);
  if (strip == nullptr) {
    return Result::Failure(CodeKind::kHresult, kTextureOutOfMemory, "encoding the TGA file",
                           "no memory for the strip buffer");
  }

  encoder.WriteHeader(strip.get());
  std::size_t offset = sizeof(TgaHeader);
  std::uint32_t row = 0;
  // A do-while runs at least once, so the header is written even when there are no rows.
  do {
    // Only the last strip can be shorter than rowsPerStrip.
    const auto rows = static_cast<std::uint32_t>(image.height - row < rowsPerStrip ? image.height - row : rowsPerStrip);
    encoder.WriteRows(row, rows, strip.get() + offset);
    // The first strip's size includes the header, because offset still counts it.
    const Result written = sink.write(sink.context, strip.get(), offset + rows * rowBytes);
    if (!written.Ok()) return written;
    row += rows;
    // Later strips start at the front of the buffer, over the header bytes already sent.
    offset = 0;
  } while (row < image.height);
  return {};
}
