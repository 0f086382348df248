// Writes a synthetic capture for the map tool's benchmark: an info.txt and
// cells x cells tiles of side x side pixels as the library writes them
// (32-bit TGA, top row first), with smooth gradients across the whole area
// and per-pixel noise, so they compress like a real capture rather than like
// flat colour.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FOLDER CELLS SIDE\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const int cells = std::atoi(argv[2]);
  const int side = std::atoi(argv[3]);
  if (cells < 1 || side < 1 || side > 65535) {
    std::fprintf(stderr, "CELLS and SIDE must be positive (SIDE at most 65535)\n");
    return 2;
  }
  std::filesystem::create_directories(folder);
  const float cellSize = 100.0f;
  std::ofstream info(folder / "info.txt", std::ios::binary);
  info << side << "\r\n" << cells << "\r\n" << cellSize << "\r\n";
  for (int r = 0; r < cells; ++r) {
    for (int c = 0; c < cells; ++c) info << c * cellSize << " " << r * cellSize << "|";
    info << "\r\n";
  }
  std::mt19937 random(7);
  std::uniform_int_distribution<int> noise(-6, 6);
  const double whole = static_cast<double>(cells) * side;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side * 4);
  for (int r = 0; r < cells; ++r) {
    for (int c = 0; c < cells; ++c) {
      for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
          // Position in the stitched image, so gradients run across tiles.
          const double u = ((cells - 1 - c) * side + x) / whole;
          const double v = ((cells - 1 - r) * side + y) / whole;
          const double wave = 0.5 + 0.5 * std::sin(u * 40.0) * std::cos(v * 25.0);
          const int base[3] = {static_cast<int>(255 * u), static_cast<int>(255 * v), static_cast<int>(200 * wave)};
          std::uint8_t* out = &pixels[(static_cast<std::size_t>(y) * side + x) * 4];
          for (int i = 0; i < 3; ++i)
            out[2 - i] = static_cast<std::uint8_t>(std::clamp(base[i] + noise(random), 0, 255));
          out[3] = 255;
        }
      }
      std::uint8_t header[18] = {};
      header[2] = 2;
      header[12] = static_cast<std::uint8_t>(side);
      header[13] = static_cast<std::uint8_t>(side >> 8);
      header[14] = header[12];
      header[15] = header[13];
      header[16] = 32;
      header[17] = 0x28;
      std::ofstream tile(folder / ("grid_" + std::to_string(r) + "_" + std::to_string(c) + ".tga"), std::ios::binary);
      tile.write(reinterpret_cast<const char*>(header), sizeof header);
      tile.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
      if (!tile) {
        std::fprintf(stderr, "cannot write the tiles into %s\n", folder.c_str());
        return 1;
      }
    }
  }
  return 0;
}
