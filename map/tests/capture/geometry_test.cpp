#include "capture/geometry.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <vips/vips8>

#include "build/stitch.h"
#include "capture/map_folder.h"
#include "support/test_capture.h"

namespace vmap {
namespace {

// Stitches flat tiles coloured (row, column) and reads back each tile slot's
// colour: north (+z, higher rows) up, +x (higher columns) to the left.
TEST(TilePlacement, PutsRowZeroAtTheBottomAndColumnZeroOnTheRight) {
  for (const int cells : {1, 2, 3, 4}) {
    maptest::CaptureSetup setup;
    setup.cells = cells;
    setup.side = 8;
    setup.flatTiles = true;
    const auto folder = maptest::FreshFolder("placement" + std::to_string(cells));
    maptest::WriteCapture(folder, setup);
    const MapFolder map = ScanMapFolder(folder);
    ASSERT_TRUE(map.Complete());
    vips::VImage image = StitchMap(map, false, std::make_shared<TileReadFailures>());
    ASSERT_EQ(image.width(), cells * setup.side);
    ASSERT_EQ(image.bands(), 3);
    for (int down = 0; down < cells; ++down) {
      for (int across = 0; across < cells; ++across) {
        // Sample a tile's corner pixels too, so a tile flipped inside its
        // slot or shifted by a pixel shows.
        for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{7, 7}, std::pair{3, 4}}) {
          const std::vector<double> pixel = image.getpoint(across * setup.side + dx, down * setup.side + dy);
          EXPECT_EQ(pixel[0], cells - 1 - down) << cells << " cells, slot " << across << "," << down;
          EXPECT_EQ(pixel[1], cells - 1 - across) << cells << " cells, slot " << across << "," << down;
        }
      }
    }
    // The whole image at once too: its regions cross every tile of a row.
    std::size_t size = 0;
    void* memory = image.write_to_memory(&size);
    const auto* pixels = static_cast<const std::uint8_t*>(memory);
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const std::uint8_t* p = pixels + (static_cast<std::size_t>(y) * image.width() + x) * 3;
        if (p[0] != cells - 1 - y / setup.side || p[1] != cells - 1 - x / setup.side) ++wrong;
      }
    }
    g_free(memory);
    EXPECT_EQ(wrong, 0) << cells << " cells: pixels out of their tile's place in the whole image";
  }
}

TEST(WorldToPixel, PutsEachCellCentreAtItsTileCentre) {
  for (const int cells : {1, 2, 3, 6}) {
    const MapGeometry g{cells, 600, 150.0, -975.0, -550.5};
    const Affine toPixel = g.WorldToPixel();
    for (int r = 0; r < cells; ++r) {
      for (int c = 0; c < cells; ++c) {
        double u = 0, v = 0;
        toPixel.Apply(c * 150.0 - 975.0, r * 150.0 - 550.5, u, v);
        const TileSlot slot = g.Place(r, c);
        EXPECT_DOUBLE_EQ(u, (slot.across + 0.5) * 600);
        EXPECT_DOUBLE_EQ(v, (slot.down + 0.5) * 600);
      }
    }
    // The bounds' +x, +z corner is the image's top-left.
    const WorldBounds bounds = g.Bounds();
    double u = 0, v = 0;
    toPixel.Apply(bounds.maxX, bounds.maxZ, u, v);
    EXPECT_NEAR(u, 0.0, 1e-9);
    EXPECT_NEAR(v, 0.0, 1e-9);
    toPixel.Apply(bounds.minX, bounds.minZ, u, v);
    EXPECT_NEAR(u, g.ImageSide(), 1e-9);
    EXPECT_NEAR(v, g.ImageSide(), 1e-9);
  }
}

TEST(WorldToPixel, InverseTakesPixelsBackToTheWorld) {
  const MapGeometry g{3, 1080, 333.3, 12345.6, -0.25};
  const Affine toPixel = g.WorldToPixel();
  const Affine toWorld = toPixel.Inverse();
  for (const auto& [x, z] : {std::pair{12000.0, 0.0}, std::pair{13000.5, 700.25}, std::pair{-5.0, -9999.0}}) {
    double u = 0, v = 0, x2 = 0, z2 = 0;
    toPixel.Apply(x, z, u, v);
    toWorld.Apply(u, v, x2, z2);
    EXPECT_NEAR(x2, x, 1e-9);
    EXPECT_NEAR(z2, z, 1e-9);
  }
}

}  // namespace
}  // namespace vmap
