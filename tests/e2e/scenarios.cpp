// End-to-end scenarios: the simulated game with the library loaded, played
// through real inputs only, the captured maps checked against the ground.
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

#include "map_checker.h"
#include "player.h"
#include "sim_api.h"

namespace {

namespace fs = std::filesystem;

// Where the control panel's widgets are, with the window pinned at (0, 0)
// through imgui.ini and Dear ImGui's default style: a 19-pixel title bar,
// 8 pixels of padding, 19-pixel frames 4 pixels apart, 17-pixel text lines.
constexpr int kFieldX = 80;  // the text field of an input
constexpr int kPlusX = 193;  // its "+" button
constexpr int RowY(int row) { return 27 + 23 * row + 9; }
constexpr int kOrthoSizeRow = 2;
constexpr int kResolutionRow = 3;
constexpr int kLevelCountRow = 4;
constexpr int kFogBoxX = 17;
constexpr int kFogBoxY = RowY(5);
constexpr int kGenerateX = 68;
constexpr int kGenerateY = 27 + 23 * 6 + 17 * 6 + 15;

// Shown below "Generate minimap" while a request runs: a separator, the
// level line, the progress bar, the time line, then "Cancel".
constexpr int kCancelX = 30;
constexpr int kCancelY = kGenerateY + 15 + 4 + 5 + 17 + 23 + 17 + 9;

constexpr float kViewSize = 2000.0f;
constexpr float kCellSize = 300.0f;

const char* g_logFile = nullptr;
int g_failures = 0;

void Check(bool ok, const std::string& what) {
  std::fprintf(stderr, "  [%s] %s\n", ok ? "ok" : "FAILED", what.c_str());
  if (!ok) ++g_failures;
}

std::string ReadLog() {
  std::ifstream file(g_logFile, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Standard output is in text mode: lines end in CR LF in the file.
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

int CountLines(const std::string& text, const std::string& line) {
  int count = 0;
  std::size_t at = 0;
  const std::string wanted = line + "\n";
  while ((at = text.find(wanted, at)) != std::string::npos) {
    if (at == 0 || text[at - 1] == '\n') ++count;
    at += wanted.size();
  }
  return count;
}

template <class Condition>
bool WaitFor(Condition condition, unsigned timeoutMilliseconds) {
  const DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start > timeoutMilliseconds) return false;
    Sleep(10);
  }
  return true;
}

const SimObjects& Game() { return *SimGetObjects(); }
template <class T>
T Member(const std::uint8_t* object, unsigned offset) {
  T value;
  std::memcpy(&value, object + offset, sizeof value);
  return value;
}
bool Orthographic() { return Game().viewSettings[164] != 0; }
std::uint32_t FogValue() {
  std::uint32_t value;
  std::memcpy(&value, Game().visualEnvironment + 692, 4);
  return value;
}
std::uint32_t PatchBytes() {
  std::uint32_t value;
  std::memcpy(&value, reinterpret_cast<void*>(0x1065540), 4);
  return value;
}

fs::path LevelFolder() { return fs::path("Vantorel") / "MP_Sim"; }
fs::path MapFolder(int k) { return LevelFolder() / ("map" + std::to_string(k)); }

struct Session {
  Player player;
  unsigned width;
  unsigned height;
};

// Pins the panel, clears earlier maps and waits for the library to be up.
bool Prepare() {
  std::ofstream("imgui.ini") << "[Window][Vantorel]\nPos=0,0\nSize=300,400\nCollapsed=0\n\n";
  std::error_code error;
  fs::remove_all(LevelFolder(), error);
  const bool up = WaitFor([] { return ReadLog().find("Camera Manager initialized") != std::string::npos; }, 20000);
  Check(up, "the library started (\"Camera Manager initialized\" in its log)");
  return up;
}

// A press held until the game reacts: a loaded machine may take a while to
// run the library's next pass, and a key released before it looks is missed.
bool FreeCameraOn(Player& player) {
  player.KeyDown(VK_F1);
  const bool on = WaitFor(&Orthographic, 5000);
  player.KeyUp(VK_F1);
  Check(on, "F1 switches the game to the orthographic free camera");
  player.Frames(10);
  return on;
}

// Sets the view and cell sizes through the panel and drags a square of
// `cells` cells over the view, away from the panel.
void PickArea(Session& s, int cells, float cellSize) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", kViewSize);
  s.player.TypeInto(kFieldX, RowY(kOrthoSizeRow), text);
  std::snprintf(text, sizeof text, "%.0f", cellSize);
  s.player.TypeInto(kFieldX, RowY(kResolutionRow), text);
  const float unitsPerPixel = kViewSize / static_cast<float>(s.height);
  const int side = static_cast<int>((cells + 0.2f) * cellSize / unitsPerPixel);
  const int startX = static_cast<int>(s.width) - side - 40;
  s.player.Drag(startX, 60, startX + side, 60 + side);
}

struct Timing {
  std::vector<double> gapsBeyondSettle;  // milliseconds, between consecutive tiles
};

// Clicks "Generate minimap" and waits until `levels` more "Done" lines are
// logged, noting when each tile appears.
bool Generate(Session& s, int levels, int cellsExpected, Timing* timing) {
  const int doneBefore = CountLines(ReadLog(), "Done");
  s.player.Click(kGenerateX, kGenerateY);
  std::set<std::string> seen;
  std::vector<LARGE_INTEGER> arrivals;
  const DWORD limit = 20000 + static_cast<DWORD>(cellsExpected) * 2500;
  const DWORD start = GetTickCount();
  while (CountLines(ReadLog(), "Done") < doneBefore + levels) {
    if (GetTickCount() - start > limit) {
      Check(false, "generation finished in time");
      return false;
    }
    if (timing != nullptr) {
      std::error_code error;
      for (int k = 1; k <= 3; ++k) {
        for (const auto& entry : fs::directory_iterator(MapFolder(k), error)) {
          const std::string name = entry.path().string();
          if (name.size() > 4 && name.substr(name.size() - 4) == ".tga" && seen.insert(name).second) {
            LARGE_INTEGER now;
            QueryPerformanceCounter(&now);
            arrivals.push_back(now);
          }
        }
      }
    }
    Sleep(5);
  }
  if (timing != nullptr) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
      const double gap = static_cast<double>(arrivals[i].QuadPart - arrivals[i - 1].QuadPart) * 1000.0 /
                         static_cast<double>(frequency.QuadPart);
      timing->gapsBeyondSettle.push_back(gap - 1000.0);
    }
  }
  return true;
}

bool CheckMap(int k, int gridAmount, float cellSize, unsigned screenHeight, bool fog) {
  checker::MapInfo info;
  std::string error;
  const fs::path folder = MapFolder(k);
  if (!checker::ReadInfo((folder / "info.txt").string(), info, error)) {
    Check(false, "map" + std::to_string(k) + ": " + error);
    return false;
  }
  char what[160];
  std::snprintf(what, sizeof what, "map%d: info.txt says %u pixels, %g cells of %g (expected %u, %d, %g)", k,
                info.screenHeight, info.gridAmount, info.cellSize, screenHeight, gridAmount, cellSize);
  Check(info.screenHeight == screenHeight && info.gridAmount == static_cast<float>(gridAmount) &&
            info.cellSize == cellSize,
        what);
  checker::Options options;
  options.expectFog = fog;
  const checker::Result result = checker::CheckMapFolder(folder.string(), options);
  std::fprintf(stderr, "  checker, map%d%s: %s\n", k, fog ? " (fog expected)" : "", checker::Describe(result).c_str());
  Check(result.Passed(), "map" + std::to_string(k) + " matches the ground truth");
  return result.Passed();
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(share * (values.size() - 1) + 0.5)];
}

// The frames the capture held: the longest Present calls since `fromFrame`,
// one per tile, set against the usual Present.
void ReportCaptureHold(std::uint64_t fromFrame, int tiles, unsigned width, unsigned height) {
  std::vector<double> durations(8192);
  durations.resize(static_cast<std::size_t>(SimPresentMicroseconds(fromFrame, durations.data(), 8192)));
  if (durations.empty() || tiles <= 0) return;
  std::vector<double> sorted = durations;
  std::sort(sorted.rbegin(), sorted.rend());
  std::vector<double> held(sorted.begin(), sorted.begin() + std::min<std::size_t>(tiles, sorted.size()));
  std::fprintf(
      stderr, "  figures: capture holds the frame at %ux%u: median %.1f ms, worst %.1f ms (a usual Present: %.2f ms)\n",
      width, height, Percentile(held, 0.5) / 1000.0, held.front() / 1000.0, Percentile(durations, 0.5) / 1000.0);
}

void ReportTiming(const Timing& timing) {
  if (timing.gapsBeyondSettle.empty()) return;
  std::fprintf(stderr,
               "  figures: time per cell beyond the 1000 ms settle: median %.0f ms, worst %.0f ms over %zu cells\n",
               Percentile(timing.gapsBeyondSettle, 0.5),
               *std::max_element(timing.gapsBeyondSettle.begin(), timing.gapsBeyondSettle.end()),
               timing.gapsBeyondSettle.size() + 1);
}

Session StartSession() {
  const SimObjects& game = Game();
  unsigned width, height;
  std::memcpy(&width, game.renderer + 32, 4);
  std::memcpy(&height, game.renderer + 36, 4);
  return Session{Player(game.window), width, height};
}

bool OverridesApplied() {
  const SimObjects& o = Game();
  return Member<std::int32_t>(o.sceneSettings, 80) == 4096 && Member<float>(o.sceneSettings, 104) == 500.0f &&
         Member<std::uint32_t>(o.sceneSettings, 84) == 0 && Member<float>(o.contextSettings, 36) == 4000.0f &&
         Member<std::uint8_t>(o.contextSettings, 66) == 1 && Member<float>(o.distance, 20) == 1000.0f &&
         Member<float>(o.distance, 24) == 1000.0f;
}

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
  } else {
    const bool warned =
        WaitFor([] { return ReadLog().find("scene settings left as they are") != std::string::npos; }, 20000);
    Check(warned, "without a level the overrides are skipped with a warning");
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

// Two levels: the second has twice the cells per side at half the size.
void TwoLevels(bool demo) {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  s.player.Click(kPlusX, RowY(kLevelCountRow));
  PickArea(s, 3, kCellSize);
  Timing timing;
  const std::uint64_t firstFrame = SimFrameCount();
  if (Generate(s, 2, 9 + 36, &timing)) {
    CheckMap(1, 3, kCellSize, s.height, false);
    CheckMap(2, 6, kCellSize / 2.0f, s.height, false);
  }
  Check(!fs::exists(MapFolder(3)), "no third map folder");
  if (demo) {
    ReportTiming(timing);
    ReportCaptureHold(firstFrame, 9 + 36, s.width, s.height);
    std::fprintf(stderr, "  tiles: %s and %s\n", fs::absolute(MapFolder(1)).string().c_str(),
                 fs::absolute(MapFolder(2)).string().c_str());
  }
}

// An even count of cells, on a back buffer of another shape: the centre
// falls on a shared corner, and the crop and tile side follow the height.
void EvenCount() {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  PickArea(s, 2, kCellSize);
  const std::uint64_t firstFrame = SimFrameCount();
  if (Generate(s, 1, 4, nullptr)) CheckMap(1, 2, kCellSize, s.height, false);
  ReportCaptureHold(firstFrame, 4, s.width, s.height);
}

// F1 held for two seconds toggles once; a second request while one runs is
// logged and ignored.
void HeldKeyAndBusyRequest() {
  Session s = StartSession();
  if (!Prepare()) return;
  s.player.KeyDown(VK_F1);
  Sleep(2000);
  s.player.KeyUp(VK_F1);
  Sleep(300);
  Check(Orthographic() && PatchBytes() == 0x90909090u, "F1 held for two seconds switched the free camera on once");
  SimInputCall calls[16];
  const int count = SimInputCalls(calls, 16);
  Check(count == 2 && calls[0].operation == 11 && calls[0].first == 1 && calls[0].second == 1 &&
            calls[1].operation == 15 && calls[1].first == 1,
        "the game's cursor handling was switched once (operations 11 and 15)");
  s.player.Frames(10);
  s.player.Click(kFogBoxX, kFogBoxY);
  PickArea(s, 2, kCellSize);
  s.player.Click(kGenerateX, kGenerateY);
  s.player.Frames(5);
  if (Generate(s, 1, 4, nullptr)) {
    const std::string log = ReadLog();
    Check(CountLines(log, "Requested to start generating minimap") == 2, "both requests were logged");
    Check(CountLines(log, "Begin generating") == 1, "the second request was ignored");
    Check(!fs::exists(MapFolder(2)), "only one map folder was made");
    CheckMap(1, 2, kCellSize, s.height, false);
  }
  s.player.KeyDown(VK_F1);
  const bool off = WaitFor([] { return !Orthographic(); }, 5000);
  s.player.KeyUp(VK_F1);
  Check(off && PatchBytes() == 0x088A448Au,
        "a second press switches the free camera off and puts the game's bytes back");
}

// No window of class "Battlefield 3": the panel still gets its input
// through the window found by its title.
void WindowFoundByTitle() {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  Check(FogValue() != 0, "the game fogs before the switch");
  s.player.Click(kFogBoxX, kFogBoxY);
  Check(WaitFor([] { return FogValue() == 0; }, 3000), "a click on \"Disable fog\" reached the panel");
}

// The presented frame, as the player sees it; kept beside the test's output.
checker::Image PresentedFrame(const Session& s, const char* keepAs) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(s.width) * s.height * 4);
  checker::Image image;
  if (!SimCopyPresentedFrame(rgba.data(), static_cast<unsigned>(rgba.size()))) return image;
  image.width = static_cast<int>(s.width);
  image.height = static_cast<int>(s.height);
  image.rgb.resize(static_cast<std::size_t>(s.width) * s.height * 3);
  for (std::size_t i = 0, j = 0; i < rgba.size(); i += 4, j += 3) {
    image.rgb[j] = rgba[i];
    image.rgb[j + 1] = rgba[i + 1];
    image.rgb[j + 2] = rgba[i + 2];
  }
  checker::WriteTga(keepAs, image);
  return image;
}

// The title bar's colour (0.10, 0.09, 0.12) at this pixel, and the game's
// ground (many colours) around the panel.
bool LooksLikePanel(const checker::Image& frame, int x, int y) {
  if (frame.rgb.empty()) return false;
  const std::uint8_t* p = &frame.rgb[(static_cast<std::size_t>(y) * frame.width + x) * 3];
  const bool titleBar = std::abs(p[0] - 26) <= 3 && std::abs(p[1] - 23) <= 3 && std::abs(p[2] - 31) <= 3;
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i < frame.rgb.size(); i += 3 * 97) {
    colours.insert(frame.rgb[i] | frame.rgb[i + 1] << 8 | frame.rgb[i + 2] << 16);
  }
  return titleBar && colours.size() > 500;
}

// The panel over the game, the drag preview through the game's debug
// drawer, and "Cancel" in the middle of a request.
void PanelDragAndCancel() {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Frames(5);
  const checker::Image shown = PresentedFrame(s, "presented-with-panel.tga");
  Check(LooksLikePanel(shown, 150, 9), "the panel's title bar is in the presented frame");

  s.player.Click(kPlusX, RowY(kLevelCountRow));  // two levels: the second must not run
  const std::uint64_t dragStart = SimFrameCount();
  PickArea(s, 3, kCellSize);
  std::vector<SimDrawCall> calls(20000);
  calls.resize(static_cast<std::size_t>(std::min(20000, SimDrawCalls(dragStart, calls.data(), 20000))));
  // The last frame of the drag: one rectangle, then 4 + 4 lines for 3 cells.
  std::uint64_t lastFrame = 0;
  for (const SimDrawCall& call : calls) lastFrame = std::max(lastFrame, call.frame);
  int rectangles = 0, lines = 0;
  float side = 0.0f;
  for (const SimDrawCall& call : calls) {
    if (call.frame != lastFrame) continue;
    if (call.kind == 0 && call.colour == 0xB00000FFu) {
      ++rectangles;
      side = std::fabs(call.second[0] - call.first[0]);
    }
    if (call.kind == 1 && call.colour == 0xFF000000u) ++lines;
  }
  char what[160];
  std::snprintf(what, sizeof what,
                "the drag drew its snapped square (%d rectangle, side %.1f px) and its cell borders (%d lines)",
                rectangles, side, lines);
  Check(rectangles == 1 && std::fabs(side - 270.0f) < 0.5f && lines == 8, what);

  const int doneBefore = CountLines(ReadLog(), "Done");
  s.player.Click(kGenerateX, kGenerateY);
  std::error_code error;
  const bool started = WaitFor(
      [] {
        std::error_code e;
        return fs::exists(MapFolder(1) / "grid_0_1.tga", e);
      },
      20000);
  Check(started, "\"Generate minimap\" started a capture");
  PresentedFrame(s, "presented-while-generating.tga");
  s.player.Click(kCancelX, kCancelY);
  Check(WaitFor([] { return CountLines(ReadLog(), "Cancelled") == 1; }, 5000), "\"Cancel\" logs \"Cancelled\"");
  Sleep(2500);
  const std::string log = ReadLog();
  Check(CountLines(log, "Done") == doneBefore && CountLines(log, "Begin generating") == 1 &&
            !fs::exists(MapFolder(2), error),
        "the remaining cells and the second level did not run");
  float factor, floatA, floatB;
  std::memcpy(&factor, Game().factor + 52, 4);
  std::memcpy(&floatA, Game().sceneObject + 104, 4);
  std::memcpy(&floatB, Game().sceneObject + 108, 4);
  Check(factor == 1.0f && floatA == -1.0f && floatB == -1.0f, "the game values are put back as at a run's end");
  int tiles = 0;
  for (const auto& entry : fs::directory_iterator(MapFolder(1), error)) {
    tiles += entry.path().extension() == ".tga";
  }
  checker::MapInfo info;
  std::string infoError;
  int entries = 0;
  if (checker::ReadInfo((MapFolder(1) / "info.txt").string(), info, infoError)) {
    for (const auto& row : info.rows) entries += static_cast<int>(row.size());
  }
  std::snprintf(what, sizeof what, "info.txt lists the %d captured cells (%d entries) and no more", tiles, entries);
  Check(tiles >= 2 && tiles < 9 && entries == tiles, what);
}

}  // namespace

extern "C" __declspec(dllexport) int RunScenario(const char* name, const char* logFile) {
  g_logFile = logFile;
  g_failures = 0;
  std::fprintf(stderr, "scenario %s\n", name);
  const std::string scenario = name;
  if (scenario == "startup") {
    Startup();
  } else if (scenario == "fog_and_clear") {
    FogAndClear();
  } else if (scenario == "two_levels") {
    TwoLevels(false);
  } else if (scenario == "demo") {
    TwoLevels(true);
  } else if (scenario == "even_count") {
    EvenCount();
  } else if (scenario == "held_key_and_busy_request") {
    HeldKeyAndBusyRequest();
  } else if (scenario == "panel_drag_and_cancel") {
    PanelDragAndCancel();
  } else if (scenario == "window_found_by_title") {
    WindowFoundByTitle();
  } else {
    std::fprintf(stderr, "unknown scenario %s\n", name);
    return 2;
  }
  std::fprintf(stderr, "scenario %s: %s\n", name, g_failures == 0 ? "passed" : "FAILED");
  return g_failures == 0 ? 0 : 1;
}
