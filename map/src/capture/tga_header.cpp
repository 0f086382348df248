/*
 * Reads a tile's 18-byte TGA header and works out where its pixels start and how they are laid
 * out. It also checks that the file is long enough to hold them. ReadTgaLayout takes the file's
 * size and header, then hands both to ParseTgaHeader, which does every check.
 */
#include "capture/tga_header.h"

#include <fstream>

namespace vmap {

bool ParseTgaHeader(const std::uint8_t* header, std::uint64_t fileSize, TgaLayout& layout, std::string& error) {
  const int idLength = header[0];
  const int colourMapType = header[1];
  const int imageType = header[2];
  // TGA's 16-bit fields are little-endian: low byte first.
  const int colourMapLength = header[5] | header[6] << 8;
  const int colourMapDepth = header[7];
  const int depth = header[16];
  const int descriptor = header[17];
  if (imageType != 2 || colourMapType > 1 || (depth != 24 && depth != 32)) {
    error = "not an uncompressed 24- or 32-bit true-colour TGA (type " + std::to_string(imageType) + ", " +
            std::to_string(depth) + " bits)";
    return false;
  }
  layout.width = header[12] | header[13] << 8;
  layout.height = header[14] | header[15] << 8;
  layout.bands = depth / 8;
  // Descriptor bit 5 set means the top row comes first, and bit 4 set means columns run right to
  // left.
  layout.bottomFirst = (descriptor & 0x20) == 0;
  layout.rightFirst = (descriptor & 0x10) != 0;
  const std::uint64_t colourMapBytes =
      colourMapType == 1 ? static_cast<std::uint64_t>(colourMapLength) * ((colourMapDepth + 7) / 8) : 0;
  layout.pixelOffset = kTgaHeaderSize + idLength + colourMapBytes;
  if (layout.width == 0 || layout.height == 0) {
    error = "empty image (" + std::to_string(layout.width) + "x" + std::to_string(layout.height) + ")";
    return false;
  }
  const std::uint64_t pixelBytes = static_cast<std::uint64_t>(layout.width) * layout.height * layout.bands;
  // For a 256x256 image with 4 bands and no id or colour map, 18 + 262144 = 262162 bytes are
  // needed. The 64-bit product cannot overflow for 16-bit sides.
  if (fileSize < layout.pixelOffset + pixelBytes) {
    error = "pixel data cut short (" + std::to_string(fileSize) + " bytes, " +
            std::to_string(layout.pixelOffset + pixelBytes) + " needed for " + std::to_string(layout.width) + "x" +
            std::to_string(layout.height) + ")";
    return false;
  }
  return true;
}

bool ReadTgaLayout(const std::filesystem::path& path, TgaLayout& layout, std::string& error) {
  // Opening at the end lets tellg give the size; the seek back to 0 then reads the header.
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) {
    error = "cannot be opened";
    return false;
  }
  const std::uint64_t size = static_cast<std::uint64_t>(file.tellg());
  std::uint8_t header[kTgaHeaderSize];
  file.seekg(0);
  if (size < kTgaHeaderSize || !file.read(reinterpret_cast<char*>(header), kTgaHeaderSize)) {
    error = "shorter than a TGA header (" + std::to_string(size) + " bytes)";
    return false;
  }
  return ParseTgaHeader(header, size, layout, error);
}

}  // namespace vmap
