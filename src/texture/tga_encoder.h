#pragma once
// Uncompressed TGA of one 2-D image: the 18-byte header, then the rows top
// first, with no ID, colour map, footer or padding. Pixels are converted
// straight from the source rows into the output, so a crop of a larger frame
// is encoded without an intermediate copy.
#include <cstddef>
#include <cstdint>

#include "base/result.h"
#include "texture/image.h"
#include "texture/texture_codes.h"

#pragma pack(push, 1)
struct TgaHeader {
  std::uint8_t idLength;
  std::uint8_t colourMapType;
  std::uint8_t imageType;
  std::uint8_t colourMapSpecification[5];
  std::uint16_t xOrigin;
  std::uint16_t yOrigin;
  std::uint16_t width;
  std::uint16_t height;
  std::uint8_t pixelDepth;
  std::uint8_t imageDescriptor;
};
#pragma pack(pop)
static_assert(sizeof(TgaHeader) == 18, "TGA header is 18 bytes on disk");

constexpr std::uint8_t kTgaTrueColour = 2;
constexpr std::uint8_t kTgaBlackAndWhite = 3;
constexpr std::uint8_t kTgaTopLeftOrigin = 0x20;

enum class TgaConversion : std::uint8_t {
  kCopy,         // bytes as in memory
  kSwapRedBlue,  // R8G8B8A8 into the file's B, G, R, A
  kDropFourth,   // B8G8R8X8 into three bytes
};

struct TgaEncoding {
  std::uint8_t imageType;
  std::uint8_t pixelDepth;
  std::uint8_t imageDescriptor;
  std::uint8_t sourceBytes;  // per pixel
  std::uint8_t fileBytes;    // per pixel
  TgaConversion conversion;
};

// How a DXGI format is stored; false for formats TGA files do not take here.
bool FindTgaEncoding(std::uint32_t format, TgaEncoding* encoding);

class TgaEncoder {
 public:
  // kTextureNotSupported for a format outside the table or a side above 65535.
  Result Begin(const ImageView& image);
  std::size_t FileSize() const { return sizeof(TgaHeader) + m_rowBytes * m_image.height; }
  std::size_t RowBytes() const { return m_rowBytes; }
  void WriteHeader(std::uint8_t* out) const;
  // Encodes rows [first, first + count) to out, RowBytes() each.
  void WriteRows(std::uint32_t first, std::uint32_t count, std::uint8_t* out) const;

 private:
  ImageView m_image{};
  TgaEncoding m_encoding{};
  std::size_t m_rowBytes = 0;
};

// Where WriteTga hands the file's bytes, in order. Returns the failed
// write's result, or a success.
struct TgaSink {
  Result (*write)(void* context, const std::uint8_t* bytes, std::size_t size);
  void* context;
};

// Strips this large stay in the processor's cache between being encoded and
// being written, so the file's bytes cross main memory once.
constexpr std::size_t kTgaStripBytes = 256 * 1024;

// Encodes the image strip by strip through one small buffer (whole rows,
// at least one per strip; the header travels with the first strip) and
// hands each strip to the sink. kTextureNotSupported before any write for an
// image the file cannot hold, kTextureOutOfMemory when the buffer cannot be
// had, else the sink's result.
Result WriteTga(const ImageView& image, const TgaSink& sink, std::size_t stripBytes = kTgaStripBytes);
