#include "build/stitch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "support/test_capture.h"

namespace vmap {
namespace {
namespace fs = std::filesystem;

// A tile (5 x 3 unless given) whose pixel (x, y) is (x, y, 7) with alpha
// 100 + x, each modulo 256, stored in the given depth and origin, with an
// image id field before the pixels.
fs::path WriteOddTile(const fs::path& folder, int depth, bool bottomFirst, bool rightFirst, int width = 5,
                      int height = 3) {
  const std::string id = "vantorel";
  std::uint8_t header[18] = {};
  header[0] = static_cast<std::uint8_t>(id.size());
  header[2] = 2;
  header[12] = static_cast<std::uint8_t>(width);
  header[13] = static_cast<std::uint8_t>(width >> 8);
  header[14] = static_cast<std::uint8_t>(height);
  header[15] = static_cast<std::uint8_t>(height >> 8);
  header[16] = static_cast<std::uint8_t>(depth);
  header[17] = static_cast<std::uint8_t>((bottomFirst ? 0 : 0x20) | (rightFirst ? 0x10 : 0) | (depth == 32 ? 8 : 0));
  const fs::path path = folder / ("tile_" + std::to_string(width) + "_" + std::to_string(depth) + "_" +
                                  std::to_string(bottomFirst) + std::to_string(rightFirst) + ".tga");
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(header), sizeof header);
  file << id;
  for (int row = 0; row < height; ++row) {
    const int y = bottomFirst ? height - 1 - row : row;
    for (int column = 0; column < width; ++column) {
      const int x = rightFirst ? width - 1 - column : column;
      const char pixel[4] = {7, static_cast<char>(y), static_cast<char>(x), static_cast<char>(100 + x)};
      file.write(pixel, depth / 8);
    }
  }
  return path;
}

// Every pixel of a whole tile read at once, which libvips asks for as one
// region of full rows.
void ExpectWholeTile(vips::VImage image, int depth, bool keepAlpha, const std::string& what) {
  std::size_t size = 0;
  void* memory = image.write_to_memory(&size);
  const auto* pixels = static_cast<const std::uint8_t*>(memory);
  int wrong = 0;
  for (int y = 0; y < image.height() && wrong < 5; ++y) {
    for (int x = 0; x < image.width() && wrong < 5; ++x) {
      const std::uint8_t* p = pixels + (static_cast<std::size_t>(y) * image.width() + x) * 4;
      const int alpha = keepAlpha && depth == 32 ? (100 + x) % 256 : 255;
      if (p[0] != x % 256 || p[1] != y % 256 || p[2] != 7 || p[3] != alpha) {
        ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << int(p[0]) << "," << int(p[1]) << ","
                      << int(p[2]) << "," << int(p[3]);
        ++wrong;
      }
    }
  }
  g_free(memory);
}

TEST(LoadTile, ReadsEveryOriginAndDepthTheSame) {
  const fs::path folder = maptest::FreshFolder("origins");
  for (const int depth : {24, 32}) {
    for (const bool bottomFirst : {false, true}) {
      for (const bool rightFirst : {false, true}) {
        TileFile tile;
        tile.path = WriteOddTile(folder, depth, bottomFirst, rightFirst);
        std::string error;
        ASSERT_TRUE(ReadTgaLayout(tile.path, tile.layout, error)) << error;
        tile.state = TileState::kPresent;
        for (const bool keepAlpha : {false, true}) {
          const auto failures = std::make_shared<TileReadFailures>();
          vips::VImage image = LoadTile(tile, 4, keepAlpha, failures);
          ASSERT_EQ(image.width(), 5);
          ASSERT_EQ(image.height(), 3);
          // Read a sub-rectangle too: the reader must pick the right columns.
          vips::VImage part = image.crop(1, 1, 3, 2).copy_memory();
          for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
              const std::vector<double> pixel = image.getpoint(x, y);
              const double alpha = keepAlpha && depth == 32 ? 100 + x : 255;
              EXPECT_EQ(pixel, (std::vector<double>{double(x), double(y), 7, alpha}))
                  << depth << " bits, bottomFirst " << bottomFirst << ", rightFirst " << rightFirst << " at " << x
                  << "," << y;
            }
          }
          EXPECT_EQ(part.getpoint(2, 1), (std::vector<double>{3, 2, 7, keepAlpha && depth == 32 ? 103.0 : 255.0}));
          ExpectWholeTile(image, depth, keepAlpha, "whole 5 x 3");
          EXPECT_EQ(failures->First(), "");
        }
      }
    }
  }
}

// Whole rows are read a block at a time: a tile of more rows than one block
// holds must come out in order from both ends of the file.
TEST(LoadTile, ReadsTilesLargerThanOneReadInOrder) {
  const fs::path folder = maptest::FreshFolder("large-origins");
  for (const bool bottomFirst : {false, true}) {
    for (const bool rightFirst : {false, true}) {
      TileFile tile;
      tile.path = WriteOddTile(folder, 32, bottomFirst, rightFirst, 700, 500);
      std::string error;
      ASSERT_TRUE(ReadTgaLayout(tile.path, tile.layout, error)) << error;
      tile.state = TileState::kPresent;
      const auto failures = std::make_shared<TileReadFailures>();
      ExpectWholeTile(LoadTile(tile, 4, true, failures), 32, true,
                      "bottomFirst " + std::to_string(bottomFirst) + ", rightFirst " + std::to_string(rightFirst));
      EXPECT_EQ(failures->First(), "");
    }
  }
}

TEST(LoadTile, ReportsATileCutShortAfterItWasChecked) {
  const fs::path folder = maptest::FreshFolder("cut-later");
  TileFile tile;
  tile.path = WriteOddTile(folder, 32, false, false);
  std::string error;
  ASSERT_TRUE(ReadTgaLayout(tile.path, tile.layout, error));
  fs::resize_file(tile.path, 40);
  const auto failures = std::make_shared<TileReadFailures>();
  vips::VImage image = LoadTile(tile, 3, false, failures);
  // libvips' error, where it passes it on (the Windows build's has been
  // seen to finish the copy without one), names the cause; the failures
  // noted always do.
  try {
    image.copy_memory();
  } catch (const vips::VError& failure) {
    EXPECT_NE(std::string(failure.what()).find("cut short"), std::string::npos) << failure.what();
  }
  EXPECT_NE(failures->First().find("cut short"), std::string::npos) << "noted: " << failures->First();
}

}  // namespace
}  // namespace vmap
