#pragma once
// What vantorel-map needs to know of a tile file without decoding it: the
// library writes uncompressed true-colour TGA (24 or 32 bits), so the pixels
// can be mapped straight from the file once the header says where they are.
#include <cstdint>
#include <filesystem>
#include <string>

namespace vmap {

struct TgaLayout {
  int width = 0;
  int height = 0;
  int bands = 0;  // 3 (BGR) or 4 (BGRA)
  std::uint64_t pixelOffset = 0;
  bool bottomFirst = false;  // rows stored bottom row first
  bool rightFirst = false;   // columns stored right to left
};

// Reads and checks the header and the file's length. On failure `error`
// says what is wrong, without the path.
bool ReadTgaLayout(const std::filesystem::path& path, TgaLayout& layout, std::string& error);

// The same checks on a header already in memory.
bool ParseTgaHeader(const std::uint8_t* header, std::uint64_t fileSize, TgaLayout& layout, std::string& error);

constexpr int kTgaHeaderSize = 18;

}  // namespace vmap
