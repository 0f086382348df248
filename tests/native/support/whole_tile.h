#pragma once
// A tile as the capture writes it, for tests of what reads tiles back: its
// TGA header and the size of its pixels (the pixels themselves left sparse).
#include <cstdint>
#include <filesystem>
#include <fstream>

inline void WriteWholeTile(const std::filesystem::path& path, int side) {
  unsigned char header[18] = {0, 0, 2};
  header[12] = header[14] = static_cast<unsigned char>(side & 0xff);
  header[13] = header[15] = static_cast<unsigned char>(side >> 8);
  header[16] = 32;
  header[17] = 0x28;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(header), sizeof header);
  std::filesystem::resize_file(path, 18 + static_cast<std::uintmax_t>(side) * side * 4);
}
