// A two-level capture of the simulated ground, written as the library
// leaves one, for the browser test on a machine that does not run the
// Windows scenarios: point the CMake cache variable
// VANTOREL_MAP_E2E_CAPTURE at "<folder>/MP_Sim" after
//   VANTOREL_MAP_GROUND_CAPTURE=<folder> map_e2e_tests --gtest_filter=GroundCapture.*
// Its shape is the scenario e2e_two_levels': 3 x 3 cells of 300 units, then
// 6 x 6 of 150, one request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/test_capture.h"

namespace {
namespace fs = std::filesystem;

TEST(GroundCapture, TwoLevelsOfOneRequest) {
  const char* base = std::getenv("VANTOREL_MAP_GROUND_CAPTURE");
  if (base == nullptr || *base == '\0') GTEST_SKIP() << "VANTOREL_MAP_GROUND_CAPTURE names no folder";
  const fs::path level = fs::path(base) / "MP_Sim";
  fs::remove_all(level);
  maptest::CaptureSetup setup;
  setup.withRun = true;
  setup.request = "2e2e2e2e2e2e2e2e";
  setup.levels = 2;
  setup.side = 600;
  // Off the ground's 64-unit blocks, so no cell edge falls on a block's.
  for (int k = 0; k < 2; ++k) {
    setup.level = k;
    setup.cells = 3 << k;
    setup.cellSize = 300.0f / static_cast<float>(1 << k);
    setup.firstX = -1190.0f + setup.cellSize / 2.0f;
    setup.firstZ = -590.0f + setup.cellSize / 2.0f;
    maptest::WriteCapture(level / ("map" + std::to_string(k + 1)), setup);
  }
  EXPECT_TRUE(fs::exists(level / "map2" / "grid_5_5.tga"));
}

}  // namespace
