// Scenarios of a capture as the player makes it: the library starts in the
// game, and one or two levels over an area come out matching the ground.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "scenario_support.h"
#include "scenarios.h"

namespace e2e {

// The library loads, its worker starts, the root folder appears, the start-up
// overrides land in the game's objects (or, with no level loaded, are skipped
// with a warning), and its log reaches us.
void Startup() {
  Check(WaitFor(
            [] {
              std::error_code error;
              return fs::is_directory("Vantorel", error);
            },
            20000),
        "the Vantorel folder appears in the game's current directory");
  if (Game().levelContext != nullptr) {
    Check(WaitFor(&OverridesApplied, 20000), "the seven start-up overrides are in the game's objects");
    Check(WaitFor([] { return CountLines(ReadLog(), "Capture settings applied to MP_Sim") == 1; }, 5000),
          "\"Capture settings applied to MP_Sim\" logged once");
  } else {
    // Without a level the capture settings wait for one.
    Check(WaitFor([] { return CountLines(ReadLog(), "Camera Manager initialized") == 1; }, 20000),
          "the library started");
    SimWaitFrames(kQuietFrames, 20000);
    const float distance = Member<float>(Game().distance, member::DistanceA);
    Check(ReadLog().find("Capture settings applied") == std::string::npos && distance != 1000.0f,
          "without a level no capture setting is applied");
  }
  std::fprintf(stderr, "--- library log ---\n%s--- end of library log ---\n", ReadLog().c_str());
}

// One level over 3 x 3 cells, first with the game's fog, then with
// "Disable fog": both maps match the ground, fogged and clear.
void FogAndClear() {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  PickArea(s, 3, kCellSize);
  if (Generate(s, 1, 9, nullptr)) CheckMap(1, 3, kCellSize, s.height, true);
  s.player.Click(kFogBoxX, kFogBoxY);
  Check(WaitFor([] { return FogValue() == 0; }, 3000), "\"Disable fog\" keeps the fog value at 0");
  if (Generate(s, 1, 9, nullptr)) CheckMap(2, 3, kCellSize, s.height, false);
}

// Two levels: the second has twice the cells per side at half the size. The
// demo captures with "Settle ms" 0 and then measures the pace of one level
// of the same area with settle 0 ms against the default 1000 ms.
void TwoLevels(bool demo) {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  s.player.Click(kPlusX, RowY(kLevelCountRow));
  if (demo) {
    SetSettle(s, -1, 0);
    std::fprintf(stderr, "  the demo captures with \"Settle ms\" 0 (and 3 settle frames)\n");
  }
  PickArea(s, 3, kCellSize);
  if (Generate(s, 2, 9 + 36, nullptr)) {
    CheckMap(1, 3, kCellSize, s.height, false);
    CheckMap(2, 6, kCellSize / 2.0f, s.height, false);
  }
  Check(!fs::exists(MapFolder(3)), "no third map folder");
  if (!demo) return;
  // The larger level's count: the first has 9 cells, the second 36.
  const std::vector<std::string> frames = LinesStartingWith(ReadLog(), "Level 2: frames per cell ");
  if (!frames.empty()) {
    std::fprintf(stderr, "  figures: frames per cell: %s\n",
                 frames.front().substr(std::strlen("Level 2: frames per cell ")).c_str());
  }
  const std::vector<std::string> lag = LinesStartingWith(ReadLog(), "Render lag: ");
  if (!lag.empty()) {
    std::fprintf(stderr, "  figures: the game's render lag: %s\n",
                 lag.back().substr(std::strlen("Render lag: ")).c_str());
  }
  s.player.Click(kMinusX, RowY(kLevelCountRow));
  double fast = 0.0, usual = 0.0;
  const bool measured = Generate(s, 1, 9, &fast) && CheckMap(3, 3, kCellSize, s.height, false);
  SetSettle(s, -1, 1000);
  if (measured && Generate(s, 1, 9, &usual) && CheckMap(4, 3, kCellSize, s.height, false)) {
    std::fprintf(stderr,
                 "  figures: cells per second: %.2f with settle 0 ms against %.2f with the default 1000 ms (%.1fx)\n",
                 9.0 / fast, 9.0 / usual, usual / fast);
  }
  std::fprintf(stderr, "  tiles: %s and %s\n", fs::absolute(MapFolder(1)).string().c_str(),
               fs::absolute(MapFolder(2)).string().c_str());
}

// An even count of cells, on a back buffer of another shape: the centre
// falls on a shared corner, and the crop and tile side follow the height.
void EvenCount() {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  PickArea(s, 2, kCellSize);
  if (Generate(s, 1, 4, nullptr)) CheckMap(1, 2, kCellSize, s.height, false);
}

}  // namespace e2e
