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

#include "capture/capture_files.h"
#include "map_checker.h"
#include "player.h"
#include "sim_api.h"
#include "sim_layout.h"

namespace {

namespace fs = std::filesystem;

// Where the control panel's widgets are, with the window pinned at (0, 0)
// through imgui.ini and Dear ImGui's default style: a 19-pixel title bar,
// 8 pixels of padding, 19-pixel frames 4 pixels apart, 17-pixel text lines.
constexpr int kFieldX = 80;   // the text field of an input
constexpr int kPlusX = 173;   // its "+" button
constexpr int kMinusX = 150;  // its "-" button
constexpr int RowY(int row) { return 27 + 23 * row + 9; }
constexpr int kOrthoSizeRow = 2;
constexpr int kResolutionRow = 3;
constexpr int kLevelCountRow = 4;
constexpr int kFogBoxX = 17;
constexpr int kFogBoxY = RowY(5);
constexpr int kSettleFramesRow = 6;
constexpr int kSettleMillisecondsRow = 7;
constexpr int kUntilStillBoxY = RowY(8);
constexpr int kGenerateX = 68;
constexpr int kGenerateY = 27 + 23 * 9 + 17 * 6 + 15;

// Shown below "Generate minimap" while a request runs: a separator, the
// level line, the progress bar, the time line, then "Cancel".
constexpr int kCancelX = 30;
constexpr int kCancelY = kGenerateY + 15 + 4 + 5 + 17 + 23 + 17 + 9;

constexpr float kViewSize = 2000.0f;
constexpr float kCellSize = 300.0f;

// How long "nothing else happens" is watched for: game frames, each at least
// 10 ms apart at the usual pace, so a second or more, which covers several
// passes of the library's worker and of its look for unfinished folders.
constexpr int kQuietFrames = 100;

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

// Lines that begin with the prefix, whole lines returned.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (text.compare(at, prefix.size(), prefix) == 0) lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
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

namespace member = sim::member;
const SimObjects& Game() { return *SimGetObjects(); }
template <class T>
T Member(const std::uint8_t* object, unsigned offset) {
  return sim::Get<T>(object, offset);
}
bool Orthographic() { return Member<std::uint8_t>(Game().viewSettings, member::ViewSettingsOrthographic) != 0; }
std::uint32_t FogValue() { return Member<std::uint32_t>(Game().visualEnvironment, member::VisualEnvFog); }
std::uint32_t PatchBytes() { return sim::Get<std::uint32_t>(sim::AtFixed(sim::fixed::FreeCameraPatchSite), 0); }

fs::path LevelFolder(const char* level = "MP_Sim") { return fs::path("Vantorel") / level; }
fs::path MapFolder(int k, const char* level = "MP_Sim") { return LevelFolder(level) / ("map" + std::to_string(k)); }

std::string ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A map folder's run.txt through the library's own reader; false when it
// is missing or does not read.
bool ReadRunFile(const fs::path& folder, RunRecord* record) {
  std::string why;
  return ParseRunFile(ReadText(folder / kRunFileName), record, &why);
}
// The state run.txt says, empty when it does not read.
std::string RunFileState(const fs::path& folder) {
  RunRecord record;
  return ReadRunFile(folder, &record) ? RunStateName(record.state) : "";
}

// Files of a folder whose names end so.
int CountFiles(const fs::path& folder, const std::string& ending) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    count += name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
  }
  return count;
}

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

// Sets the view and cell sizes through the panel.
void SetSizes(Session& s, float cellSize) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", kViewSize);
  s.player.TypeInto(kFieldX, RowY(kOrthoSizeRow), text);
  std::snprintf(text, sizeof text, "%.0f", cellSize);
  s.player.TypeInto(kFieldX, RowY(kResolutionRow), text);
}

// Types the settle values into the panel (a negative value keeps the field).
void SetSettle(Session& s, int frames, int milliseconds) {
  if (frames >= 0) s.player.TypeInto(kFieldX, RowY(kSettleFramesRow), std::to_string(frames).c_str());
  if (milliseconds >= 0) s.player.TypeInto(kFieldX, RowY(kSettleMillisecondsRow), std::to_string(milliseconds).c_str());
}

// Where a drag of `cells` cells starts and how long it is, away from the panel.
struct DragPlan {
  int startX, startY, side;
};
DragPlan PlanDrag(const Session& s, int cells, float cellSize) {
  const float unitsPerPixel = kViewSize / static_cast<float>(s.height);
  const int side = static_cast<int>((cells + 0.2f) * cellSize / unitsPerPixel);
  return {static_cast<int>(s.width) - side - 40, 60, side};
}

// Sets the view and cell sizes and drags a square of `cells` cells.
void PickArea(Session& s, int cells, float cellSize) {
  SetSizes(s, cellSize);
  const DragPlan drag = PlanDrag(s, cells, cellSize);
  s.player.Drag(drag.startX, drag.startY, drag.startX + drag.side, drag.startY + drag.side);
}

// Clicks "Generate minimap" and waits until `levels` more "Done" lines are
// logged; `seconds`, when given, receives the time from the click.
bool Generate(Session& s, int levels, int cellsExpected, double* seconds) {
  const int doneBefore = CountLines(ReadLog(), "Done");
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  s.player.Click(kGenerateX, kGenerateY);
  const DWORD limit = 20000 + static_cast<DWORD>(cellsExpected) * 2500;
  const DWORD began = GetTickCount();
  while (CountLines(ReadLog(), "Done") < doneBefore + levels) {
    if (GetTickCount() - began > limit) {
      Check(false, "generation finished in time");
      return false;
    }
    Sleep(5);
  }
  QueryPerformanceCounter(&end);
  if (seconds != nullptr) {
    *seconds = static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
  }
  return true;
}

bool CheckMap(int k, int gridAmount, float cellSize, unsigned screenHeight, bool fog, const char* level = "MP_Sim") {
  checker::MapInfo info;
  std::string error;
  const fs::path folder = MapFolder(k, level);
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

// The intervals between the game's Presents while idle (the frames from
// idleFrom to idleTo) and while capturing (from captureFrom on).
void ReportFrameInterval(std::uint64_t idleFrom, std::uint64_t idleTo, std::uint64_t captureFrom, unsigned width,
                         unsigned height) {
  std::vector<double> idle(8192), capturing(8192);
  idle.resize(static_cast<std::size_t>(SimFrameIntervals(idleFrom, idle.data(), 8192)));
  const std::size_t idleCount = static_cast<std::size_t>(idleTo - idleFrom - 1);
  if (idle.size() > idleCount) idle.resize(idleCount);
  capturing.resize(static_cast<std::size_t>(SimFrameIntervals(captureFrom, capturing.data(), 8192)));
  if (idle.empty() || capturing.empty()) return;
  std::fprintf(stderr,
               "  figures: frame interval at %ux%u while capturing: median %.1f ms, worst %.1f ms (idle: median %.1f "
               "ms)\n",
               width, height, Percentile(capturing, 0.5), *std::max_element(capturing.begin(), capturing.end()),
               Percentile(idle, 0.5));
}

Session StartSession() {
  const SimObjects& game = Game();
  const unsigned width = Member<std::uint32_t>(game.renderer, member::RendererScreenWidth);
  const unsigned height = Member<std::uint32_t>(game.renderer, member::RendererScreenHeight);
  return Session{Player(game.window), width, height};
}

bool OverridesApplied() {
  const SimObjects& o = Game();
  return Member<std::int32_t>(o.sceneSettings, member::SceneSettingsA) == 4096 &&
         Member<float>(o.sceneSettings, member::SceneSettingsB) == 500.0f &&
         Member<std::uint32_t>(o.sceneSettings, member::SceneSettingsC) == 0 &&
         Member<float>(o.contextSettings, member::ContextSettingsA) == 4000.0f &&
         Member<std::uint8_t>(o.contextSettings, member::ContextSettingsB) == 1 &&
         Member<float>(o.distance, member::DistanceA) == 1000.0f &&
         Member<float>(o.distance, member::DistanceB) == 1000.0f;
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

// The game's frame interval while a capture with "Settle ms" 0 runs, set
// against the game idle (figures for the demo, at the size it is run with).
void FrameInterval() {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  SetSettle(s, -1, 0);
  PickArea(s, 3, kCellSize);
  s.player.Frames(5);
  const std::uint64_t idleFrom = SimFrameCount();
  s.player.Frames(120);
  const std::uint64_t captureFrom = SimFrameCount();
  if (Generate(s, 1, 9, nullptr)) CheckMap(1, 3, kCellSize, s.height, false);
  ReportFrameInterval(idleFrom, captureFrom, captureFrom, s.width, s.height);
}

// F1 held for two seconds toggles once; "Generate minimap" pressed again
// while a request runs is out of use and starts nothing.
void HeldKeyAndBusyRequest() {
  Session s = StartSession();
  if (!Prepare()) return;
  s.player.KeyDown(VK_F1);
  const bool switched = WaitFor(&Orthographic, 5000);
  // Held on well past the switch: a key taken at every pass would switch back.
  s.player.Frames(kQuietFrames);
  s.player.KeyUp(VK_F1);
  s.player.Frames(10);
  Check(switched && Orthographic() && PatchBytes() == sim::kPatchSiteNoOpWord,
        "F1 held for " + std::to_string(kQuietFrames) + " frames after the switch switched the free camera on once");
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
    Check(CountLines(log, "Requested to start generating minimap") == 1,
          "the press during the run was not taken (one request logged)");
    Check(CountLines(log, "Begin generating") == 1, "one level ran");
    Check(!fs::exists(MapFolder(2)), "only one map folder was made");
    CheckMap(1, 2, kCellSize, s.height, false);
  }
  s.player.KeyDown(VK_F1);
  const bool off = WaitFor([] { return !Orthographic(); }, 5000);
  s.player.KeyUp(VK_F1);
  Check(off && PatchBytes() == sim::kPatchSiteGameWord,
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
  if (keepAs != nullptr) checker::WriteTga(keepAs, image);
  return image;
}

const std::uint8_t* PixelAt(const checker::Image& frame, int x, int y) {
  if (frame.rgb.empty() || x < 0 || y < 0 || x >= frame.width || y >= frame.height) return nullptr;
  return &frame.rgb[(static_cast<std::size_t>(y) * frame.width + x) * 3];
}

// The panel's title-bar colour (0.10, 0.09, 0.12) at this pixel.
bool TitleBarAt(const checker::Image& frame, int x, int y) {
  const std::uint8_t* p = PixelAt(frame, x, y);
  return p != nullptr && std::abs(p[0] - 26) <= 3 && std::abs(p[1] - 23) <= 3 && std::abs(p[2] - 31) <= 3;
}

// The title bar's colour at this pixel, and the game's ground (many
// colours) around the panel.
bool LooksLikePanel(const checker::Image& frame, int x, int y) {
  if (frame.rgb.empty()) return false;
  const bool titleBar = TitleBarAt(frame, x, y);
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
  // The run's end: run.txt says so; then nothing else may start.
  Check(WaitFor([] { return RunFileState(MapFolder(1)) == "cancelled"; }, 10000), "run.txt says cancelled");
  s.player.Frames(kQuietFrames);
  const std::string log = ReadLog();
  Check(CountLines(log, "Done") == doneBefore && CountLines(log, "Begin generating") == 1 &&
            !fs::exists(MapFolder(2), error),
        "the remaining cells and the second level did not run");
  const float factor = Member<float>(Game().factor, member::Factor);
  const float floatA = Member<float>(Game().sceneObject, member::SceneObjectFloatA);
  const float floatB = Member<float>(Game().sceneObject, member::SceneObjectFloatB);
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
  std::snprintf(what, sizeof what,
                "info.txt declares and lists all 9 cells (%d entries), %d tiles were written, run.txt says cancelled",
                entries, tiles);
  Check(tiles >= 2 && tiles < 9 && entries == 9 && RunFileState(MapFolder(1)) == "cancelled", what);
}

// Pixels that differ between two frames inside a rectangle.
int ChangedPixels(const checker::Image& a, const checker::Image& b, int left, int top, int right, int bottom) {
  int changed = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const std::uint8_t* p = PixelAt(a, x, y);
      const std::uint8_t* q = PixelAt(b, x, y);
      changed += p != nullptr && q != nullptr && (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]);
    }
  }
  return changed;
}

// ---- a capture you can trust ----

// "Resume" sits beside "Generate minimap"; "Start anyway" below it.
constexpr int kResumeX = 176;
constexpr int kStartAnywayX = 50;
constexpr int kStartAnywayY = kGenerateY + 28;

// The "Resume" button in a presented frame: the buttons' greyish blue (about
// 65, 65, 100, brighter under the mouse) in its upper padding, above its
// label, where the panel's background is near black.
bool ResumeButtonAt(const checker::Image& frame) {
  const std::uint8_t* p = PixelAt(frame, kResumeX, kGenerateY - 11);
  return p != nullptr && p[2] >= 70 && p[2] >= p[0] + 20 && p[2] >= p[1] + 20;
}

// Waits until the panel shows "Resume" (it is offered once the library's
// look for an unfinished folder has found one).
bool WaitForResumeOffer(const Session& s) {
  if (WaitFor([&s] { return ResumeButtonAt(PresentedFrame(s, nullptr)); }, 10000)) return true;
  const checker::Image frame = PresentedFrame(s, "presented-no-resume.tga");
  const std::uint8_t* p = PixelAt(frame, kResumeX, kGenerateY - 11);
  if (p != nullptr) std::fprintf(stderr, "  where \"Resume\" would be: %d %d %d\n", p[0], p[1], p[2]);
  return false;
}

bool TileExists(int k, const char* name) {
  std::error_code error;
  return fs::exists(MapFolder(k) / name, error);
}

bool WaitForLine(const std::string& line, int count, unsigned timeoutMilliseconds) {
  return WaitFor([&] { return CountLines(ReadLog(), line) >= count; }, timeoutMilliseconds);
}

int MapFolderCount() {
  int count = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(LevelFolder(), error)) count += entry.is_directory();
  return count;
}

// Clicks "Generate minimap" (or "Resume") until the library logs the press:
// a click right after a drag can reach the panel in the drag's last frame.
bool PressButton(Session& s, int x, int y, const std::string& logged) {
  s.player.Frames(3);
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::size_t before = LinesStartingWith(ReadLog(), logged).size();
    s.player.Click(x, y);
    if (WaitFor([&] { return LinesStartingWith(ReadLog(), logged).size() > before; }, 3000)) return true;
  }
  Check(false, "the press was taken (\"" + logged + "\" logged)");
  return false;
}

float GameOrthoSize() { return Member<float>(Game().viewSettings, member::ViewSettingsOrthoSize); }

// Values typed and clicked while a request runs change neither the request
// nor the fields: one level of 3 x 3 cells of 300, the whole view one cell.
void SettingsFrozen() {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  PickArea(s, 3, kCellSize);
  PressButton(s, kGenerateX, kGenerateY, "Requested to start generating minimap");
  Check(WaitFor([] { return TileExists(1, "grid_0_1.tga"); }, 20000), "the request runs");
  s.player.TypeInto(kFieldX, RowY(kOrthoSizeRow), "700");
  const float orthoAfterTyping = GameOrthoSize();
  s.player.TypeInto(kFieldX, RowY(kResolutionRow), "50");
  s.player.Click(kPlusX, RowY(kLevelCountRow));
  s.player.Click(kFogBoxX, kFogBoxY);
  Check(orthoAfterTyping == kCellSize, "\"OrthoView Size\" typed during the run leaves the view at the cell size (" +
                                           std::to_string(orthoAfterTyping) + ")");
  Check(FogValue() == 0, "\"Disable fog\" clicked during the run stays set");
  Check(WaitForLine("Done", 1, 40000), "the level ends with \"Done\"");
  s.player.Frames(kQuietFrames);
  const std::string log = ReadLog();
  Check(CountLines(log, "Begin generating") == 1 && !fs::exists(MapFolder(2)),
        "one level ran: \"Level count\" raised during the run added none");
  CheckMap(1, 3, kCellSize, s.height, false);
  // The fields kept their values: the same request again is the same map.
  if (Generate(s, 1, 9, nullptr)) CheckMap(2, 3, kCellSize, s.height, false);
  Check(!fs::exists(MapFolder(3)), "still one level per request");
}

// The back buffer changes during a run: taller, then taller than wide. No
// tile of another size, one waiting line each time, and the run goes on
// once the size is back.
void ResizedDuringRun() {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  PickArea(s, 3, kCellSize);
  const struct { unsigned width, height; } sizes[] = {{1024, 768}, {480, 640}};
  for (int k = 1; k <= 2; ++k) {
    const unsigned width = sizes[k - 1].width, height = sizes[k - 1].height;
    const int doneBefore = CountLines(ReadLog(), "Done");
    PressButton(s, kGenerateX, kGenerateY, "Requested to start generating minimap");
    Check(WaitFor([k] { return TileExists(k, "grid_0_1.tga"); }, 20000), "map" + std::to_string(k) + " runs");
    std::int32_t result = -1;
    Check(SimResizeBuffers(width, height, &result) && result == 0,
          "the game resizes to " + std::to_string(width) + " x " + std::to_string(height));
    const std::string waiting = "Waiting for a back buffer 600 x 600 or wider (now " + std::to_string(width) + " x " +
                                std::to_string(height) + ")";
    Check(WaitForLine(waiting, 1, 10000), "\"" + waiting + "\" logged");
    const int tilesWhileWaiting = CountFiles(MapFolder(k), ".tga");
    s.player.Frames(kQuietFrames);
    Check(CountFiles(MapFolder(k), ".tga") == tilesWhileWaiting && CountLines(ReadLog(), waiting) == 1,
          "no tile while waiting, and the line once");
    Check(SimResizeBuffers(800, 600, &result) && result == 0, "the game goes back to 800 x 600");
    Check(WaitForLine("Done", doneBefore + 1, 40000), "the run goes on by itself and ends with \"Done\"");
    CheckMap(k, 3, kCellSize, 600, false);
    s = StartSession();
  }
}

// What a request costs, said before it starts, against what it made; and the
// requests that are refused with nothing made, or need a second press.
void CostAndRefusals() {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  s.player.Click(kGenerateX, kGenerateY);
  Check(WaitForLine("No area dragged yet: drag a square over the view first", 1, 5000),
        "before any drag the request is refused");
  Check(!fs::exists(LevelFolder()), "and no folder is made");

  s.player.Click(kPlusX, RowY(kLevelCountRow));
  PickArea(s, 3, kCellSize);
  if (!Generate(s, 2, 45, nullptr)) return;
  const std::vector<std::string> costs = LinesStartingWith(ReadLog(), "Request: ");
  Check(costs.size() == 1, "one cost line: " + (costs.empty() ? std::string("(none)") : costs.front()));
  double cells = 0.0, size = 0.0;
  char unit[8] = "";
  if (!costs.empty()) {
    const std::size_t about = costs.front().rfind("about ");
    std::sscanf(costs.front().c_str(), "Request: %lf cells", &cells);
    if (about != std::string::npos) std::sscanf(costs.front().c_str() + about, "about %lf %7s", &size, unit);
  }
  const double scale = std::string(unit) == "GB" ? 1e9 : (std::string(unit) == "MB" ? 1e6 : 1e3);
  int tiles = 0;
  double bytes = 0.0;
  std::error_code error;
  for (int k = 1; k <= 2; ++k) {
    for (const auto& entry : fs::directory_iterator(MapFolder(k), error)) {
      bytes += static_cast<double>(entry.file_size(error));
      tiles += entry.path().extension() == ".tga";
    }
  }
  char what[200];
  std::snprintf(what, sizeof what, "the cost said %.0f cells and %.1f %s; %d tiles and %.0f bytes were written", cells,
                size, unit, tiles, bytes);
  Check(cells == tiles && std::fabs(size * scale - bytes) <= 0.01 * bytes, what);
  CheckMap(1, 3, kCellSize, s.height, false);
  CheckMap(2, 6, kCellSize / 2.0f, s.height, false);

  const struct {
    const char* typed;
    const char* line;
  } refused[] = {
      {"0", "Resolution 0 cannot be used: it must be a number above zero"},
      {"-300", "Resolution -300 cannot be used: it must be a number above zero"},
      {"1e40", "Resolution inf cannot be used: it must be a number above zero"},
      {"0.0001", "Cells of 0.0001 are too fine: info.txt would give neighbouring cells the same centre (level 1)"},
  };
  for (const auto& r : refused) {
    s.player.TypeInto(kFieldX, RowY(kResolutionRow), r.typed);
    s.player.Click(kGenerateX, kGenerateY);
    Check(WaitForLine(r.line, 1, 5000), std::string("\"") + r.typed + "\" is refused: " + r.line);
  }
  // One level of 1-unit cells over the 900-unit square: 1.17 TB, more than
  // the drive holds, is refused outright rather than confirmed for nothing.
  s.player.Click(kMinusX, RowY(kLevelCountRow));
  s.player.TypeInto(kFieldX, RowY(kResolutionRow), "1");
  s.player.Click(kGenerateX, kGenerateY);
  const std::string noSpace = "Not enough free space: the request needs about 1.17 TB";
  Check(WaitFor([&] { return !LinesStartingWith(ReadLog(), noSpace).empty(); }, 5000),
        "810,000 cells (1.17 TB) are refused for the drive's free space");
  Check(LinesStartingWith(ReadLog(), "Large request: ").empty(), "and no confirmation is asked for them");
  // 10,201 cells of 8.9 (14.7 GB) ask for a second press, naming the size.
  s.player.TypeInto(kFieldX, RowY(kResolutionRow), "8.9");
  s.player.Click(kGenerateX, kGenerateY);
  const std::string large = "Large request: 10201 cells";
  Check(WaitFor([&] { return !LinesStartingWith(ReadLog(), large).empty(); }, 5000),
        "10,201 cells ask for a second press, naming the size: " + (LinesStartingWith(ReadLog(), large).empty()
                                                                        ? std::string("(none)")
                                                                        : LinesStartingWith(ReadLog(), large).front()));
  s.player.Frames(kQuietFrames);
  Check(CountLines(ReadLog(), "Begin generating") == 2 && MapFolderCount() == 2,
        "nothing started and no folder made by the refused and unconfirmed requests");
}

// The disk fills during a run (a small filesystem mounted as the game's
// folder): the run stops at once with one line and no partial file; once
// space is freed, "Resume" completes the folder.
void DiskFull() {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  PickArea(s, 2, kCellSize);
  PressButton(s, kGenerateX, kGenerateY, "Requested to start generating minimap");
  Check(WaitFor([] { return TileExists(1, "grid_0_0.tga"); }, 20000), "the run wrote its first tile");
  {
    std::FILE* filler = std::fopen("filler.bin", "wb");
    std::vector<char> block(65536, 'x');
    while (filler != nullptr && std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
      if (std::fflush(filler) != 0) break;
    }
    if (filler != nullptr) std::fclose(filler);
  }
  const std::string prefix = "Stopped: the disk is full (error 0x70) writing ";
  Check(WaitFor([&] { return !LinesStartingWith(ReadLog(), prefix).empty(); }, 20000),
        "the run stops with \"" + prefix + "...\"");
  s.player.Frames(kQuietFrames);
  const std::string log = ReadLog();
  Check(LinesStartingWith(log, "Stopped: ").size() == 1 && CountLines(log, "Done") == 0, "one line, no \"Done\"");
  Check(CountFiles(MapFolder(1), ".partial") == 0, "no partial file is left");
  Check(CountFiles(MapFolder(1), ".tga") < 4, "the folder is incomplete");
  std::error_code error;
  fs::remove("filler.bin", error);
  Check(WaitForResumeOffer(s), "the panel offers \"Resume\"");
  PressButton(s, kResumeX, kGenerateY, "Resuming \".\\Vantorel\\MP_Sim\\map" + std::to_string(1) + "\"");
  Check(WaitForLine("Done", 1, 30000), "\"Resume\" completes the folder with \"Done\"");
  CheckMap(1, 2, kCellSize, s.height, false);
  Check(!fs::exists(MapFolder(2)), "no other folder");
}

// The game is killed in the middle of a two-level run; a new session resumes
// it, and its folders are those of a capture in one go.
void KilledMidRun(bool betweenLevels) {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  s.player.Click(kPlusX, RowY(kLevelCountRow));
  PickArea(s, 2, kCellSize);
  PressButton(s, kGenerateX, kGenerateY, "Requested to start generating minimap");
  if (betweenLevels) {
    // As soon as the first level says "Done": the second level's folder is
    // then not made yet, or made with nothing in it.
    Check(WaitFor([] { return CountLines(ReadLog(), "Done") == 1; }, 60000), "the first level is done");
  } else {
    Check(WaitFor([] { return TileExists(2, "grid_1_2.tga"); }, 60000), "the second level is under way");
    Check(RunFileState(MapFolder(2)) == "running", "its run.txt says running");
  }
  if (g_failures != 0) return;
  std::fprintf(stderr, "  the game is killed\n");
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 0);
}

void ResumeAfterKill(bool betweenLevels) {
  Session s = StartSession();
  std::ofstream("imgui.ini") << "[Window][Vantorel]\nPos=0,0\nSize=300,400\nCollapsed=0\n\n";
  Check(WaitFor([] { return ReadLog().find("Camera Manager initialized") != std::string::npos; }, 20000),
        "a new game session starts");
  if (betweenLevels) {
    std::fprintf(stderr, "  killed between the levels: map2 %s\n",
                 fs::exists(MapFolder(2)) ? ("there, with " + std::to_string(CountFiles(MapFolder(2), ".tga")) +
                                             " tiles, run.txt " + RunFileState(MapFolder(2)))
                                                .c_str()
                                          : "not made yet");
    Check(RunFileState(MapFolder(1)) == "done", "map1 was done");
  } else {
    Check(fs::exists(MapFolder(2)) && RunFileState(MapFolder(2)) == "running", "the killed run left map2 running");
  }
  if (!FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  const int tilesBefore = CountFiles(MapFolder(2), ".tga");
  // Killed before map2's run.txt landed, the second level starts afresh in
  // map2 (which holds nothing it could go on from).
  const bool map2Started = fs::exists(MapFolder(2) / kRunFileName);
  PressButton(s, kResumeX, kGenerateY, "Resuming ");
  Check(WaitForLine("Done", 1, 60000), "\"Resume\" finishes the second level");
  CheckMap(1, 2, kCellSize, s.height, false);
  CheckMap(2, 4, kCellSize / 2.0f, s.height, false);
  Check(CountLines(ReadLog(), "Begin generating") == (map2Started ? 0 : 1),
        map2Started ? "no level was started afresh" : "the level never started was started once");
  Check(!fs::exists(MapFolder(3)), "no third folder");
  std::fprintf(stderr, "  %d of 16 tiles were there before the resume\n", tilesBefore);
}

// Presses F1 and waits at most two seconds for the free camera to follow
// (or to go); false, with a failed check, when it does not.
bool ToggleWithinTwoSeconds(Session& s, bool on) {
  s.player.KeyDown(VK_F1);
  const bool answered = WaitFor([on] { return Orthographic() == on; }, 2000);
  s.player.KeyUp(VK_F1);
  Check(answered, on ? "F1 answers within 2 s" : "F1 switches off within 2 s");
  s.player.Frames(5);
  return answered;
}

// Damaged run.txt files beside an unfinished map folder: the game keeps
// running, F1 answers at once, the panel (and the log) says why the folder
// cannot be resumed, and nothing is captured.
void ResumeDamagedRunFile() {
  Session s = StartSession();
  if (!Prepare()) return;
  RunRecord record;
  record.requestId = 0x00ab00cd00ef0012ull;
  record.cellSize = kCellSize;
  record.cells = 3;
  record.firstCell = {0.0f, 0.0f};
  record.width = s.width;
  record.height = s.height;
  record.state = RunState::kRunning;
  const std::string good = RunFileText(record);
  const auto edited = [&good](const std::string& from, const std::string& to) {
    std::string text = good;
    return text.replace(text.find(from), from.size(), to);
  };
  const struct {
    std::string runFile;  // empty: no run.txt at all
    const char* reason;
  } cases[] = {
      {edited("cells=3", "cells=1000000"), "run.txt says 1000000 cells per side"},
      {edited("levels=1", "levels=40"), "run.txt says levels 40, not a whole number from 1 to 16"},
      {edited("cell_size=300", "cell_size=nan"), "run.txt says cell_size nan, not a finite number"},
      {edited("cell_size=300", "cell_size=0"), "run.txt says cell_size 0, not a positive number"},
      {edited("cell_size=300", "cell_size=-300"), "run.txt says cell_size -300, not a positive number"},
      {good.substr(0, good.find("state=") + 3), "run.txt is cut short (no state)"},
      {"", "run.txt is missing"},
  };
  for (const auto& c : cases) {
    std::error_code error;
    fs::remove_all(MapFolder(1), error);
    fs::create_directories(MapFolder(1));
    std::ofstream(MapFolder(1) / kInfoFileName, std::ios::binary) << "600\r\n3\r\n300\r\n0 0|300 0|600 0|\r\n";
    if (!c.runFile.empty()) std::ofstream(MapFolder(1) / kRunFileName, std::ios::binary) << c.runFile;
    if (!ToggleWithinTwoSeconds(s, true)) return;
    const std::string line = std::string("Unfinished: .\\Vantorel\\MP_Sim\\map1 cannot be resumed: ") + c.reason;
    Check(WaitForLine(line, 1, 2000), "the panel gives the reason: " + line);
    // Where "Resume" would be: nothing to press.
    s.player.Click(kResumeX, kGenerateY);
    s.player.Frames(30);
    Check(ReadLog().find("Resuming ") == std::string::npos, "no resume starts");
    Check(CountFiles(MapFolder(1), ".tga") == 0, "nothing is captured");
    if (!ToggleWithinTwoSeconds(s, false)) return;
  }
}

// A tile left 0 bytes long (a power cut between the rename and the data)
// in a run cut short: "Resume" captures it again.
void ResumeShortTile() {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  PickArea(s, 2, kCellSize);
  if (!Generate(s, 1, 4, nullptr)) return;
  RunRecord record;
  Check(ReadRunFile(MapFolder(1), &record), "run.txt reads");
  record.state = RunState::kRunning;
  std::ofstream(MapFolder(1) / kRunFileName, std::ios::binary) << RunFileText(record);
  std::ofstream(MapFolder(1) / "grid_0_1.tga", std::ios::binary | std::ios::trunc);
  s.player.KeyDown(VK_F1);
  WaitFor([] { return !Orthographic(); }, 5000);
  s.player.KeyUp(VK_F1);
  s.player.Frames(5);
  if (!FreeCameraOn(s.player)) return;
  PressButton(s, kResumeX, kGenerateY, "Resuming ");
  Check(WaitForLine("Done", 2, 60000), "the resumed level is done");
  Check(WaitForLine("1 tiles cut short or of another size are captured again", 1, 1000),
        "the 0-byte tile is taken as missing");
  CheckMap(1, 2, kCellSize, s.height, false);
}

// The killed and resumed request captured again in one go, in a fresh game
// (so the drag picks the same corners): its info.txt files are those of the
// resumed folders, byte for byte.
void OneGoAfterKill(const char* killedIn) {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  s.player.Click(kPlusX, RowY(kLevelCountRow));
  PickArea(s, 2, kCellSize);
  if (!Generate(s, 2, 20, nullptr)) return;
  const fs::path resumed = fs::path("..") / killedIn / "Vantorel" / "MP_Sim";
  for (int k = 1; k <= 2; ++k) {
    const std::string name = "map" + std::to_string(k);
    const std::string inOneGo = ReadText(MapFolder(k) / "info.txt");
    Check(!inOneGo.empty() && ReadText(resumed / name / "info.txt") == inOneGo,
          name + "'s info.txt after the kill and the resume is byte for byte that of the same request in one go");
    RunRecord inOneGoRun, resumedRun;
    const auto plan = [](const RunRecord& r) {
      return RunFloatText(r.corner1.x) + " " + RunFloatText(r.corner1.y) + " " + RunFloatText(r.corner2.x) + " " +
             RunFloatText(r.corner2.y) + " " + RunFloatText(r.cellSize) + " " + RunFloatText(r.firstCell.x) + " " +
             RunFloatText(r.firstCell.y) + " " + std::to_string(r.cells);
    };
    const bool samePlan = ReadRunFile(MapFolder(k), &inOneGoRun) && ReadRunFile(resumed / name, &resumedRun) &&
                          plan(inOneGoRun) == plan(resumedRun);
    Check(samePlan, name + ": the same plan in both run.txt files");
  }
}

// ---- a game less friendly than the usual one ----

bool CaptureSettingsApplied(const char* level) {
  return CountLines(ReadLog(), std::string("Capture settings applied to ") + level) >= 1 && OverridesApplied();
}

// Loaded before the game has a window or device, at a menu with no level,
// or injected from another process into a level: the panel shows, a 3 x 3
// capture matches the ground, and the capture settings follow the level.
void LoadedAnyTime(const std::string& moment) {
  Session s = StartSession();
  if (!Prepare()) return;
  if (moment == "start") {
    Check(CountLines(ReadLog(), "Waiting for the game's renderer") == 1,
          "loaded before the renderer: \"Waiting for the game's renderer\" logged once");
  }
  if (moment == "menu") {
    s.player.Frames(kQuietFrames);
    Check(CountLines(ReadLog(), "Capture settings applied to MP_Sim") == 0,
          "at the menu no capture settings are applied");
    Check(SimLoadLevel("Levels/MP_Sim/MP_Sim", "MP_Sim"), "the game loads a level");
  }
  Check(WaitFor([] { return CaptureSettingsApplied("MP_Sim"); }, 10000),
        "\"Capture settings applied to MP_Sim\" and the seven settings in the level's objects");
  if (!FreeCameraOn(s.player)) return;
  s.player.Frames(5);
  Check(LooksLikePanel(PresentedFrame(s, ("presented-" + moment + ".tga").c_str()), 150, 9),
        "the panel's title bar is in the presented frame");
  PickArea(s, 3, kCellSize);
  if (Generate(s, 1, 9, nullptr)) CheckMap(1, 3, kCellSize, s.height, true);
  if (moment == "menu") {
    Check(SimLoadLevel("Levels/MP_Other/MP_Other", "MP_Other"), "the game changes to another level");
    Check(WaitFor([] { return CaptureSettingsApplied("MP_Other"); }, 10000),
          "\"Capture settings applied to MP_Other\" and the seven settings in the new level's objects");
    Check(CountLines(ReadLog(), "Capture settings applied to MP_Sim") == 1, "the first level's line came once");
    PickArea(s, 3, kCellSize);
    if (Generate(s, 1, 9, nullptr)) CheckMap(1, 3, kCellSize, s.height, true, "MP_Other");
  }
}

// Bytes at every game address the library knows, and the values it would
// write, as one record to compare.
std::vector<std::uint8_t> KnownGameBytes() {
  std::vector<std::uint8_t> bytes;
  auto add = [&](const void* at, std::size_t count) {
    const std::uint8_t* from = static_cast<const std::uint8_t*>(at);
    bytes.insert(bytes.end(), from, from + count);
  };
  namespace fixed = sim::fixed;
  add(sim::AtFixed(fixed::FreeCameraPatchSite), 4);
  for (std::uint32_t function : {fixed::CameraUpdate, fixed::VisualEnvUpdate, fixed::GetDebugDrawer,
                                 fixed::DebugDrawerRectangle, fixed::DebugDrawerLine, fixed::ViewUpdate}) {
    add(sim::AtFixed(function), 16);
  }
  for (std::uint32_t root : {fixed::RendererRoot, fixed::CameraRoot, fixed::GameContextRoot, fixed::FactorRoot,
                             fixed::DistanceRoot, fixed::InputRoot}) {
    add(sim::AtFixed(root), 4);
  }
  const SimObjects& o = Game();
  add(o.sceneSettings + member::SceneSettingsA, 4);
  add(o.sceneSettings + member::SceneSettingsC, 4);
  add(o.sceneSettings + member::SceneSettingsB, 4);
  add(o.contextSettings + member::ContextSettingsA, 4);
  add(o.contextSettings + member::ContextSettingsB, 1);
  add(o.distance + member::DistanceA, 4);
  add(o.distance + member::DistanceB, 4);
  add(o.viewSettings + member::ViewSettingsOrthoSize, 4);
  add(o.viewSettings + member::ViewSettingsOrthographic, 1);
  add(o.factor + member::Factor, 4);
  add(o.sceneObject + member::SceneObjectFloatA, 4);
  add(o.sceneObject + member::SceneObjectFloatB, 4);
  // The swap chain's Present entry.
  void** table = *reinterpret_cast<void***>(o.swapChain);
  add(&table[sim::operation::SwapChainPresent], 4);
  return bytes;
}

// Another build of the game: one error line, and nothing of the game is
// touched, whatever keys are pressed.
void ForeignBuild() {
  Session s = StartSession();
  const std::vector<std::uint8_t> before = KnownGameBytes();
  const bool foreignPatchSite = PatchBytes() != sim::kPatchSiteGameWord;
  Check(SimLoadProduct(SimProductPath()) != nullptr, "the library loads");
  const std::string prefix = "This game build is not supported: ";
  Check(WaitFor([&] { return !LinesStartingWith(ReadLog(), prefix).empty(); }, 20000), "the library refuses the build");
  for (int press = 0; press < 2; ++press) {
    s.player.KeyDown(VK_F1);
    s.player.Frames(30);
    s.player.KeyUp(VK_F1);
    s.player.Frames(30);
  }
  s.player.Frames(kQuietFrames);
  const std::string log = ReadLog();
  const std::vector<std::string> lines = LinesStartingWith(log, prefix);
  char wanted[80];
  if (foreignPatchSite) {
    std::snprintf(wanted, sizeof wanted, " at 0x%X: expected 8A 44 8A 08, found 8B 44 24 08",
                  static_cast<unsigned>(sim::fixed::FreeCameraPatchSite));
  } else {
    std::snprintf(wanted, sizeof wanted, " at 0x%X: ", static_cast<unsigned>(sim::fixed::CameraUpdate));
  }
  std::string line = lines.empty() ? "(none)" : lines.front();
  std::string lower = line, wantedLower = wanted;
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  std::transform(wantedLower.begin(), wantedLower.end(), wantedLower.begin(), ::tolower);
  Check(lines.size() == 1 && lower.find(wantedLower) != std::string::npos,
        "one error line naming the " + std::string(foreignPatchSite ? "patch site" : "camera update's opening") + ": " +
            line);
  Check(CountLines(log, "Camera Manager initialized") == 0, "no camera manager, no panel");
  const std::vector<std::uint8_t> after = KnownGameBytes();
  std::size_t firstDifference = 0;
  while (firstDifference < before.size() && before[firstDifference] == after[firstDifference]) ++firstDifference;
  Check(before.size() == after.size() && firstDifference == before.size(),
        "after two F1 presses and " + std::to_string(kQuietFrames) +
            " frames every known game byte is as before (first difference at byte " + std::to_string(firstDifference) +
            " of " + std::to_string(before.size()) + ")");
  SimInputCall calls[4];
  Check(SimInputCalls(calls, 4) == 0 && !Orthographic(), "no key was handled");
}

// A second copy under another file name stays idle: one panel, one drag
// preview, and the values typed into the first are the ones a request uses.
void SecondCopy() {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  SetSizes(s, kCellSize);
  const std::string copy = (fs::current_path() / "vantorel-second-copy.dll").string();
  Check(CopyFileA(SimProductPath(), copy.c_str(), FALSE) != 0, "the library copied under another name");
  Check(SimLoadProduct(copy.c_str()) != nullptr, "the copy loads");
  const std::string idle = "Already running in this game: this copy stays idle";
  Check(WaitFor([&] { return CountLines(ReadLog(), idle) >= 1; }, 10000), "the copy says it stays idle");
  s.player.Frames(kQuietFrames);
  const std::string log = ReadLog();
  Check(CountLines(log, idle) == 1 && CountLines(log, "Camera Manager initialized") == 1, "one instance started");
  Check(Orthographic() && LooksLikePanel(PresentedFrame(s, "presented-second-copy.tga"), 150, 9),
        "the free camera and the panel are still on");
  // Off and on again: a second instance would toggle too, and show its own
  // panel with its own values.
  s.player.KeyDown(VK_F1);
  Check(WaitFor([] { return !Orthographic(); }, 5000), "F1 switches the free camera off");
  s.player.KeyUp(VK_F1);
  s.player.Frames(10);
  if (!FreeCameraOn(s.player)) return;
  Check(LooksLikePanel(PresentedFrame(s, "presented-second-copy-again.tga"), 150, 9), "the panel is back");
  // Each switch sets the view size afresh; "Resolution" keeps what was typed.
  char viewSize[16];
  std::snprintf(viewSize, sizeof viewSize, "%.0f", kViewSize);
  s.player.TypeInto(kFieldX, RowY(kOrthoSizeRow), viewSize);
  const std::uint64_t dragStart = SimFrameCount();
  const DragPlan drag = PlanDrag(s, 3, kCellSize);
  s.player.Drag(drag.startX, drag.startY, drag.startX + drag.side, drag.startY + drag.side);
  std::vector<SimDrawCall> calls(20000);
  calls.resize(static_cast<std::size_t>(std::min(20000, SimDrawCalls(dragStart, calls.data(), 20000))));
  std::map<std::uint64_t, int> rectanglesPerFrame;
  for (const SimDrawCall& call : calls) rectanglesPerFrame[call.frame] += call.kind == 0;
  int most = 0;
  for (const auto& frame : rectanglesPerFrame) most = std::max(most, frame.second);
  Check(most == 1, "one drag preview per frame (at most " + std::to_string(most) + ")");
  if (Generate(s, 1, 9, nullptr)) CheckMap(1, 3, kCellSize, s.height, false);
  Check(!fs::exists(MapFolder(2)), "one request, one map folder");
}

// The game's second window as presented; empty when there is none.
checker::Image SecondWindowFrame(const char* keepAs) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kSimSecondWindowWidth) * kSimSecondWindowHeight * 4);
  checker::Image image;
  if (!SimCopySecondWindowFrame(rgba.data(), static_cast<unsigned>(rgba.size()))) return image;
  image.width = static_cast<int>(kSimSecondWindowWidth);
  image.height = static_cast<int>(kSimSecondWindowHeight);
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  for (std::size_t i = 0, j = 0; i < rgba.size(); i += 4, j += 3) {
    image.rgb[j] = rgba[i];
    image.rgb[j + 1] = rgba[i + 1];
    image.rgb[j + 2] = rgba[i + 2];
  }
  checker::WriteTga(keepAs, image);
  return image;
}

// Pixels of the second window's frame that are not its own colour; -1 when
// there was no frame.
int ForeignPixels(const checker::Image& frame) {
  if (frame.rgb.empty()) return -1;
  int foreign = 0;
  for (std::size_t i = 0; i < frame.rgb.size(); i += 3) {
    foreign += frame.rgb[i] != kSimSecondWindowColour[0] || frame.rgb[i + 1] != kSimSecondWindowColour[1] ||
               frame.rgb[i + 2] != kSimSecondWindowColour[2];
  }
  return foreign;
}

// The game presents frames that are not its own: every few frames a test
// present (DXGI_PRESENT_TEST) before the real one, and after each frame a
// second swap chain in a second window of the same class. The panel stays on
// the game's window and works, the second window never shows it, and a frame
// that followed a test present is the frame without one.
void ForeignPresents() {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Frames(5);
  const checker::Image shown = PresentedFrame(s, "presented-with-panel.tga");
  Check(LooksLikePanel(shown, 150, 9), "the panel's title bar is in the game's presented frame");
  const int foreign = ForeignPixels(SecondWindowFrame("second-window.tga"));
  Check(foreign == 0, "the second window's frame is its own colour only (" + std::to_string(foreign) +
                          " other pixels; -1: no frame)");

  // The same still view with and without a test present before every frame.
  SimSetTestPresents(0);
  s.player.Frames(5);
  const checker::Image plain = PresentedFrame(s, "presented-without-test-presents.tga");
  SimSetTestPresents(1);
  s.player.Frames(5);
  const checker::Image tested = PresentedFrame(s, "presented-after-test-presents.tga");
  SimSetTestPresents(3);
  const int changed = plain.rgb.empty() || tested.rgb.empty() ? -1 : ChangedPixels(plain, tested, 0, 0, 300, 400);
  Check(changed == 0, "a test present before each frame changes no pixel of the panel (" + std::to_string(changed) +
                          " changed; -1: no frame)");

  // A capture through the panel, the foreign presents going on.
  s.player.Click(kFogBoxX, kFogBoxY);
  Check(WaitFor([] { return FogValue() == 0; }, 3000), "a click on \"Disable fog\" reached the panel");
  PickArea(s, 3, kCellSize);
  if (Generate(s, 1, 9, nullptr)) CheckMap(1, 3, kCellSize, s.height, false);
  const int foreignAfter = ForeignPixels(SecondWindowFrame("second-window-after.tga"));
  Check(foreignAfter == 0, "after the capture the second window still shows its own colour only (" +
                               std::to_string(foreignAfter) + " other pixels)");
}

std::map<std::string, std::string> StateByName(const std::vector<SimStateEntry>& entries, int count) {
  std::map<std::string, std::string> state;
  for (int i = 0; i < count && i < static_cast<int>(entries.size()); ++i) state[entries[i].name] = entries[i].value;
  return state;
}

// "name: first -> second" for every entry that differs or is in one only.
std::vector<std::string> StateDifferences(const std::map<std::string, std::string>& first,
                                          const std::map<std::string, std::string>& second) {
  std::vector<std::string> differences;
  std::set<std::string> names;
  for (const auto& entry : first) names.insert(entry.first);
  for (const auto& entry : second) names.insert(entry.first);
  for (const std::string& name : names) {
    const auto a = first.find(name), b = second.find(name);
    const std::string from = a == first.end() ? "(none)" : a->second;
    const std::string to = b == second.end() ? "(none)" : b->second;
    if (from != to) differences.push_back(name + ": " + from + " -> " + to);
  }
  return differences;
}

struct HostileCase {
  const char* what;
  unsigned flags;
};

// The game leaves state bound at Present: the panel still shows, and every
// piece of state is as the game left it once the library's work is done.
void HostileState() {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  constexpr int kCapacity = 4096;
  std::vector<SimStateEntry> baseline(kCapacity), before(kCapacity), after(kCapacity);
  const int baselineCount = SimReadPipelineState(baseline.data(), after.data(), kCapacity);
  Check(baselineCount > 0, "the pipeline state is read back (" + std::to_string(baselineCount) + " entries)");
  const unsigned everything = kSimHostileOffscreenTarget | kSimHostileGeometryShader | kSimHostileTessellation |
                              kSimHostileViewportScissor | kSimHostileStates | kSimHostileUnorderedAccess |
                              kSimHostileStreamOutput | kSimHostileBindings;
  const HostileCase cases[] = {
      {"a render target other than the back buffer", kSimHostileOffscreenTarget},
      {"no render target", kSimHostileNoTarget},
      {"a geometry shader", kSimHostileGeometryShader},
      {"hull and domain shaders", kSimHostileTessellation},
      {"another viewport and scissor", kSimHostileViewportScissor},
      {"other blend, depth-stencil and rasteriser states", kSimHostileStates},
      {"unordered-access views", kSimHostileUnorderedAccess},
      {"a stream-output target", kSimHostileStreamOutput},
      {"input assembler, constant buffers, views and samplers in every stage", kSimHostileBindings},
      {"all of them at once", everything},
  };
  for (const HostileCase& c : cases) {
    std::fprintf(stderr, " with %s bound:\n", c.what);
    if (!SimSetHostileState(c.flags)) {
      Check(false, std::string("the game could bind ") + c.what);
      continue;
    }
    s.player.Frames(3);
    const std::string picture = "presented-hostile-" + std::to_string(c.flags) + ".tga";
    Check(LooksLikePanel(PresentedFrame(s, picture.c_str()), 150, 9),
          "the panel's title bar is in the presented frame");
    const int count = SimReadPipelineState(before.data(), after.data(), kCapacity);
    const std::map<std::string, std::string> plain = StateByName(baseline, baselineCount);
    const std::map<std::string, std::string> left = StateByName(before, count);
    const std::map<std::string, std::string> restored = StateByName(after, count);
    const std::vector<std::string> bound = StateDifferences(plain, left);
    const std::vector<std::string> differences = StateDifferences(left, restored);
    Check(count > 0 && !bound.empty(), "the game's state was bound at Present (" + std::to_string(bound.size()) +
                                           " entries differ from a plain frame)");
    std::string shown;
    for (std::size_t i = 0; i < differences.size() && i < 6; ++i) shown += "\n      " + differences[i];
    Check(count > 0 && differences.empty(),
          "all " + std::to_string(count) + " entries are put back after the library's Present work" + shown);
  }
  SimSetHostileState(0);
}

// The swap chain changes size while the panel is shown: both ResizeBuffers
// succeed, and the panel follows the new display size. Moved to (700, 600)
// at 1024 x 768 it stays there, which a 600-pixel-high display would not
// allow; back at 800 x 600 it is clamped into view again.
void ResizeWhileShown() {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  std::int32_t result = -1;
  char what[160];
  const bool resized = SimResizeBuffers(1024, 768, &result);
  std::snprintf(what, sizeof what, "ResizeBuffers to 1024 x 768 returns S_OK (0x%X)", static_cast<unsigned>(result));
  Check(resized && result == 0, what);
  s = StartSession();
  s.player.Frames(3);
  checker::Image frame = PresentedFrame(s, "presented-1024x768.tga");
  Check(frame.width == 1024 && LooksLikePanel(frame, 150, 9), "the panel is drawn in the 1024 x 768 frames");
  s.player.Drag(150, 9, 850, 609);
  s.player.Frames(5);
  frame = PresentedFrame(s, "presented-1024x768-moved.tga");
  Check(TitleBarAt(frame, 850, 609) && TitleBarAt(frame, 990, 605),
        "the panel moved below row 600: ImGui's display size is 1024 x 768");
  const bool back = SimResizeBuffers(800, 600, &result);
  std::snprintf(what, sizeof what, "ResizeBuffers back to 800 x 600 returns S_OK (0x%X)",
                static_cast<unsigned>(result));
  Check(back && result == 0, what);
  s = StartSession();
  s.player.Frames(5);
  frame = PresentedFrame(s, "presented-800x600.tga");
  Check(frame.width == 800 && TitleBarAt(frame, 750, 590),
        "back at 800 x 600 the panel is kept in view, its title bar above row 600");
}

// The camera's position: the last row of its camera-to-world matrix.
float CameraPosition(int axis) { return Member<float>(Game().camera, member::CameraToWorld + 48 + 4 * axis); }

// Keys typed into a panel field never move the camera; the same keys do
// once the panel lets go of the keyboard. A drag shows its red square.
void TypingKeepsCamera() {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  SetSizes(s, kCellSize);
  s.player.Frames(5);
  const float x = CameraPosition(0), y = CameraPosition(1), z = CameraPosition(2);
  s.player.Click(kFieldX, RowY(kResolutionRow));
  s.player.TypeKeys("wasd");
  s.player.KeyDown(VK_CONTROL);
  s.player.PressKey('A');
  s.player.KeyUp(VK_CONTROL);
  s.player.PressKey(VK_RETURN);
  s.player.Frames(10);
  char what[200];
  std::snprintf(what, sizeof what,
                "typing \"wasd\" and Ctrl+A into \"Resolution\" left the camera at (%g, %g, %g): now (%g, %g, %g)", x,
                y, z, CameraPosition(0), CameraPosition(1), CameraPosition(2));
  Check(CameraPosition(0) == x && CameraPosition(1) == y && CameraPosition(2) == z, what);
  // The keys do move it when no field has the keyboard.
  s.player.Click(static_cast<int>(s.width) - 20, static_cast<int>(s.height) - 20);
  s.player.KeyDown('W');
  const bool moved = WaitFor([z] { return CameraPosition(2) > z + 1.0f; }, 5000);
  s.player.KeyUp('W');
  s.player.Frames(10);
  Check(moved, "W moves the camera once the panel lets go of the keyboard");

  // Hold a drag of 3 cells and look at the frame the player sees.
  SetSizes(s, kCellSize);
  const DragPlan drag = PlanDrag(s, 3, kCellSize);
  s.player.MoveMouse(drag.startX, drag.startY);
  PostMessageA(Game().window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(drag.startX, drag.startY));
  s.player.Frames(3);
  for (int i = 1; i <= 8; ++i) {
    PostMessageA(Game().window, WM_MOUSEMOVE, MK_LBUTTON,
                 MAKELPARAM(drag.startX + drag.side * i / 8, drag.startY + drag.side * i / 8));
    s.player.Frames(2);
  }
  s.player.Frames(4);
  const checker::Image frame = PresentedFrame(s, "presented-drag.tga");
  PostMessageA(Game().window, WM_LBUTTONUP, 0, MAKELPARAM(drag.startX + drag.side, drag.startY + drag.side));
  s.player.Frames(3);
  const float cellPixels = kCellSize / (kViewSize / static_cast<float>(s.height));
  int red = 0, black = 0;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      const std::uint8_t* p = PixelAt(frame, drag.startX + static_cast<int>((column + 0.5f) * cellPixels),
                                      drag.startY + static_cast<int>((row + 0.5f) * cellPixels));
      red += p != nullptr && p[0] >= 160 && p[1] <= 90 && p[2] <= 90;
    }
  }
  // The cell borders between the cells, a pixel either way.
  for (int k = 1; k <= 2; ++k) {
    const int lineX = drag.startX + static_cast<int>(k * cellPixels);
    bool found = false;
    for (int dx = -1; dx <= 1; ++dx) {
      const std::uint8_t* p = PixelAt(frame, lineX + dx, drag.startY + static_cast<int>(cellPixels / 2));
      found = found || (p != nullptr && p[0] < 24 && p[1] < 24 && p[2] < 24);
    }
    black += found;
  }
  std::snprintf(what, sizeof what,
                "the drag's red square (%d of 9 cell centres red) and its cell borders (%d of 2 black) are on screen",
                red, black);
  Check(red == 9 && black == 2, what);
}

// ---- a game at the pace of a real one ----

// Checks a map folder that may be wrong: true when it matches the ground.
bool MapMatches(int k, const char* level = "MP_Sim") {
  checker::Options options;
  const checker::Result result = checker::CheckMapFolder(MapFolder(k, level).string(), options);
  std::fprintf(stderr, "  checker, map%d of %s: %s\n", k, level, checker::Describe(result).c_str());
  return result.Passed();
}

// A run at the game's pace: the seconds from letting the pace go to the
// run's end, and the game's frame count when the pace was let go.
struct PacedRun {
  double seconds = 0.0;
  std::uint64_t firstFrame = 0;
};

// Presses "Generate minimap" with the game slowed to the pace its command
// line gave (held at the usual pace while the panel was set up) and waits
// for the run's end; the pace is held again after.
bool RunAtPace(Session& s, int cells, PacedRun* timing = nullptr) {
  const int endsBefore =
      CountLines(ReadLog(), "Done") + static_cast<int>(LinesStartingWith(ReadLog(), "Stopped").size());
  if (!PressButton(s, kGenerateX, kGenerateY, "Requested to start generating minimap")) return false;
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  const std::uint64_t firstFrame = SimFrameCount();
  QueryPerformanceCounter(&start);
  SimHoldPace(false);
  const bool ended = WaitFor(
      [endsBefore] {
        const std::string log = ReadLog();
        return CountLines(log, "Done") + static_cast<int>(LinesStartingWith(log, "Stopped").size()) > endsBefore;
      },
      static_cast<unsigned>(cells * cells) * 20000u + 20000u);
  QueryPerformanceCounter(&end);
  SimHoldPace(true);
  Check(ended, "the run ends");
  if (timing != nullptr) {
    timing->seconds = static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    timing->firstFrame = firstFrame;
  }
  return ended;
}

// Captures `cells` x `cells` at the pace the command line gave the game,
// settling as given (negative: the panel's default), and checks the map:
// every tile right, or (a control, with the guard turned down) some wrong.
void PacedCapture(int cells, int settleFrames, int settleMilliseconds, bool expectRight) {
  SimHoldPace(true);
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  SetSettle(s, settleFrames, settleMilliseconds);
  PickArea(s, cells, kCellSize);
  if (!RunAtPace(s, cells)) return;
  const bool right = MapMatches(1);
  if (expectRight) {
    Check(right && CountLines(ReadLog(), "Done") == 1, "every tile shows its cell, and the run says \"Done\"");
  } else {
    Check(!right, "the checker finds wrong tiles (the check can fail)");
  }
  const std::vector<std::string> frames = LinesStartingWith(ReadLog(), "Level 1: frames per cell");
  if (!frames.empty()) std::fprintf(stderr, "  %s\n", frames.front().c_str());
}

// Streaming detail: with the default settle every tile is sharp; with the
// millisecond settle at 0 the tiles are taken while the ground is still
// coarse, and the checker rejects them.
void StreamingSettle() {
  SimHoldPace(true);
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  PickArea(s, 2, kCellSize);
  if (!RunAtPace(s, 2)) return;
  Check(MapMatches(1), "the default settle waits the streaming out: every tile right");
  SetSettle(s, -1, 0);
  if (!RunAtPace(s, 2)) return;
  Check(!MapMatches(2), "with \"Settle ms\" 0 the checker rejects the coarse tiles (the check can fail)");
}

// "Until still" on, "Settle ms" 1500, the ground streaming in over 600 ms
// with a pause of 200 ms in the middle that changes nothing. At 120 ms a
// frame the pause holds at most two frames, so three alike frames come only
// once the ground is sharp: every tile must be right. Then the same area
// where nothing streams: cells end still, well before the 1500 ms. Last,
// the control: streaming over 2100 ms pauses from 700 to 1400 ms, long
// enough for three alike frames of coarse ground: the stillness is fooled,
// the cells end still, and the checker must see the coarse tiles.
void UntilStill() {
  constexpr int kCells = 2;
  constexpr int kSettleMilliseconds = 1500;
  SimHoldPace(true);
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  s.player.Click(kFogBoxX, kUntilStillBoxY);
  SetSettle(s, -1, kSettleMilliseconds);
  PickArea(s, kCells, kCellSize);
  PacedRun streaming, nothingStreams;
  if (!RunAtPace(s, kCells, &streaming)) return;
  Check(CountLines(ReadLog(), "Settle: 3 frames, 1500 ms, until still on") == 1,
        "the level starts with \"Settle: 3 frames, 1500 ms, until still on\"");
  Check(MapMatches(1), "the ground streaming in with a pause: every tile right");
  SimSetStreaming(0);
  if (!RunAtPace(s, kCells, &nothingStreams)) return;
  Check(MapMatches(2), "nothing streaming: every tile right");
  SimSetStreaming(2100);
  if (!RunAtPace(s, kCells)) return;
  Check(!MapMatches(3),
        "a pause longer than three frames fools \"Until still\": the checker rejects the coarse tiles "
        "(the check can fail)");

  // One line of still cells for each run under "Until still", in order.
  std::vector<int> stillCells;
  for (const std::string& line : LinesStartingWith(ReadLog(), "Level 1: ")) {
    int cells = 0, of = 0, milliseconds = 0;
    if (std::sscanf(line.c_str(), "Level 1: %d of %d cells still before %d ms", &cells, &of, &milliseconds) == 3) {
      stillCells.push_back(cells);
    }
    std::fprintf(stderr, "  %s\n", line.c_str());
  }
  Check(stillCells.size() == 3, "each run under \"Until still\" says how many cells ended still");
  Check(stillCells.size() == 3 && stillCells[1] >= 1,
        "where nothing streams, cells end still before the 1500 ms (the comparison can end the wait)");
  Check(stillCells.size() == 3 && stillCells[2] >= 1, "the coarse tiles of the long pause were taken as still");
  const double cells = kCells * kCells;
  std::fprintf(stderr,
               "  figures: until still: %.0f ms a cell where nothing streams, %.0f ms where the ground streams in "
               "over 600 ms (settle %d ms)\n",
               nothingStreams.seconds * 1000.0 / cells, streaming.seconds * 1000.0 / cells, kSettleMilliseconds);
}

// Figures of the capture's pace at the pace the command line gave the game
// (bench/pace_bench.sh runs it under several): one level of the same 4 x 4
// area with settle 3 frames and 0 ms, then with the default 1000 ms. Frames
// per cell come from each run's log line, cells per second from letting the
// pace go to "Done", the frame intervals from the game idle at its pace and
// from the 0 ms run, where captures come closest together. The default
// settle's tiles must be right; those of 0 ms are reported, as streaming
// detail makes them coarse.
void PaceFigures() {
  constexpr int kCells = 4;
  SimHoldPace(true);
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  SetSettle(s, 3, 0);
  PickArea(s, kCells, kCellSize);

  SimHoldPace(false);
  const std::uint64_t idleFrom = SimFrameCount();
  Check(SimWaitFrames(90, 60000), "the game presents 90 frames at its pace");
  const std::uint64_t idleTo = SimFrameCount();
  SimHoldPace(true);

  PacedRun fast, usual;
  if (!RunAtPace(s, kCells, &fast)) return;
  ReportFrameInterval(idleFrom, idleTo, fast.firstFrame, s.width, s.height);
  const bool fastRight = MapMatches(1);
  SetSettle(s, -1, 1000);
  if (!RunAtPace(s, kCells, &usual)) return;
  Check(MapMatches(2), "with the default settle every tile shows its cell");

  const std::vector<std::string> frames = LinesStartingWith(ReadLog(), "Level 1: frames per cell ");
  for (const std::string& line : frames) {
    std::fprintf(stderr, "  figures: frames per cell: %s\n",
                 line.substr(std::strlen("Level 1: frames per cell ")).c_str());
  }
  const double cells = kCells * kCells;
  std::fprintf(stderr,
               "  figures: cells per second: %.2f with settle 0 ms against %.2f with the default 1000 ms (%.1fx)\n",
               cells / fast.seconds, cells / usual.seconds, usual.seconds / fast.seconds);
  std::fprintf(stderr, "  figures: tiles with settle 0 ms: %s\n",
               fastRight ? "every tile right" : "the checker finds wrong tiles");
}

// The level changes (or unloads) in the middle of a run, with a ground that
// depends on the level: the run stops at once with one line, no tile of the
// other level is written, no Resume is offered in the other level, and back
// in the first level "Resume" completes the folder. `again`: the level
// changes a second time during that Resume, which stops it the same way.
void LevelChangedMidRun(bool unload, bool again) {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  PickArea(s, 3, kCellSize);
  const std::string stopped =
      unload ? "Stopped: the level was unloaded" : "Stopped: the level changed (MP_Sim -> MP_Next)";
  const auto interrupt = [&](int stops, const char* afterTile) {
    Check(WaitFor([afterTile] { return TileExists(1, afterTile); }, 30000), std::string("the run wrote ") + afterTile);
    if (unload) {
      SimUnloadLevel();
    } else {
      SimLoadLevel("Levels/MP_Next/MP_Next", "MP_Next");
    }
    Check(WaitForLine(stopped, stops, 10000), "the run stops: \"" + stopped + "\"");
    // run.txt's last state follows the line.
    Check(WaitFor([] { return RunFileState(MapFolder(1)) == "stopped"; }, 5000), "run.txt says state=stopped");
    // Past the next looks for an unfinished folder.
    s.player.Frames(kQuietFrames);
    checker::Options options;
    const checker::Result partial = checker::CheckMapFolder(MapFolder(1).string(), options);
    bool onlyMissing = true;
    for (const std::string& problem : partial.problems) {
      onlyMissing = onlyMissing && (problem.rfind("missing tile", 0) == 0 || problem == "run.txt is not done");
    }
    std::fprintf(stderr, "  after the stop: %s\n", checker::Describe(partial).c_str());
    Check(onlyMissing && partial.tilesMissing > 0, "every tile written shows the first level; the rest are missing");
    Check(CountLines(ReadLog(), "Done") == 0 && CountFiles(MapFolder(1), ".partial") == 0,
          "no \"Done\" and no partial file");
    if (!unload) {
      const std::size_t before = LinesStartingWith(ReadLog(), "Resuming").size();
      Check(!ResumeButtonAt(PresentedFrame(s, "presented-other-level.tga")),
            "the panel shows no \"Resume\" in MP_Next");
      s.player.Click(kResumeX, kGenerateY);
      s.player.Frames(kQuietFrames);
      Check(LinesStartingWith(ReadLog(), "Resuming").size() == before, "no Resume is offered in MP_Next");
    }
    SimLoadLevel("Levels/MP_Sim/MP_Sim", "MP_Sim");
    Check(WaitForLine("Capture settings applied to MP_Sim", stops + 1, 10000), "back in MP_Sim");
    Check(WaitForResumeOffer(s), "back in MP_Sim the panel offers \"Resume\"");
  };
  PressButton(s, kGenerateX, kGenerateY, "Requested to start generating minimap");
  interrupt(1, "grid_0_1.tga");
  PressButton(s, kResumeX, kGenerateY, "Resuming \".\\Vantorel\\MP_Sim\\map1\"");
  if (again) {
    interrupt(2, "grid_1_1.tga");
    PressButton(s, kResumeX, kGenerateY, "Resuming \".\\Vantorel\\MP_Sim\\map1\"");
  }
  Check(WaitForLine("Done", 1, 60000), "\"Resume\" completes the folder with \"Done\"");
  CheckMap(1, 3, kCellSize, s.height, false);
  Check(!fs::exists(MapFolder(2)) && !fs::exists(LevelFolder("MP_Next")), "no other folder");
}

// A run with its own settle values is killed; a new session, whose panel
// shows the default settle, resumes it with the values of its run.txt.
void SettleKilled() {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  SetSettle(s, 5, 200);
  PickArea(s, 3, kCellSize);
  PressButton(s, kGenerateX, kGenerateY, "Requested to start generating minimap");
  Check(WaitFor([] { return TileExists(1, "grid_0_1.tga"); }, 30000), "the run is under way");
  RunRecord record;
  Check(ReadRunFile(MapFolder(1), &record) && record.settleFrames == 5 && record.settleMs == 200 && !record.untilStill,
        "run.txt holds the settle values");
  if (g_failures != 0) return;
  std::fprintf(stderr, "  the game is killed\n");
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 0);
}

void SettleResumed() {
  Session s = StartSession();
  std::ofstream("imgui.ini") << "[Window][Vantorel]\nPos=0,0\nSize=300,400\nCollapsed=0\n\n";
  Check(WaitFor([] { return ReadLog().find("Camera Manager initialized") != std::string::npos; }, 20000),
        "a new game session starts");
  if (!FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  Check(WaitForResumeOffer(s), "the panel offers \"Resume\"");
  PressButton(s, kResumeX, kGenerateY, "Resuming ");
  Check(WaitForLine("Done", 1, 60000), "\"Resume\" finishes the level");
  const std::string log = ReadLog();
  const std::size_t resumed = log.find("Resuming ");
  Check(resumed != std::string::npos &&
            log.find("Settle: 5 frames, 200 ms, until still off", resumed) != std::string::npos &&
            log.find("Settle: 3 frames", resumed) == std::string::npos,
        "the resume settles as its run.txt says (5 frames, 200 ms), not as the panel's defaults");
  CheckMap(1, 3, kCellSize, s.height, false);
}

// ---- a panel that keeps every click ----

// Slow frames: every gesture reaches the game's window between two frames.
// A drag posted back to back selects exactly the cells it covers, and a
// click posted back to back on "Generate minimap" starts the request.
void SlowFramesClickAndDrag() {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  SetSizes(s, kCellSize);
  const DragPlan drag = PlanDrag(s, 3, kCellSize);
  s.player.DragAtOnce(drag.startX, drag.startY, drag.startX + drag.side, drag.startY + drag.side);
  const int before = CountLines(ReadLog(), "Requested to start generating minimap");
  s.player.ClickAtOnce(kGenerateX, kGenerateY);
  Check(WaitFor([&] { return CountLines(ReadLog(), "Requested to start generating minimap") > before; }, 10000),
        "one click posted back to back on \"Generate minimap\" starts the request");
  const std::vector<std::string> costs = LinesStartingWith(ReadLog(), "Request: ");
  Check(!costs.empty() && costs.back().rfind("Request: 9 cells in 1 level, ", 0) == 0,
        "the drag posted back to back selected the 3 x 3 cells it covers: " +
            (costs.empty() ? std::string("(no cost line)") : costs.back()));
  if (WaitForLine("Done", 1, 90000)) CheckMap(1, 3, kCellSize, s.height, false);
}

// The game peeks at every message before it takes it: each character typed
// reaches the panel once, so the values typed are the values requested.
void PeekingGame() {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  // "2000" and "300" typed would read "22000000" and "330000" if each
  // character came twice: then no whole cell fits the square.
  PickArea(s, 3, kCellSize);
  PressButton(s, kGenerateX, kGenerateY, "Requested to start generating minimap");
  const std::vector<std::string> costs = LinesStartingWith(ReadLog(), "Request: ");
  Check(!costs.empty() && costs.back().rfind("Request: 9 cells in 1 level, ", 0) == 0,
        "the request has the typed values: " + (costs.empty() ? std::string("(no cost line)") : costs.back()));
  if (WaitForLine("Done", 1, 40000)) CheckMap(1, 3, kCellSize, s.height, false);
}

// With another program in front, F1 does nothing; held there and still held
// when the game comes back, it does nothing either; pressed in the game, it
// switches the free camera on.
void KeysNeedFocus() {
  Session s = StartSession();
  if (!Prepare()) return;
  const bool inFront = s.player.OtherWindowInFront();
  Check(inFront, "another program's window is in front of the game");
  if (!inFront) return;
  const std::uint64_t framesBefore = SimFrameCount();
  s.player.PressKeyWhereverFocusIs(VK_F1, 30);
  s.player.Frames(30);
  Check(!Orthographic() && PatchBytes() == sim::kPatchSiteGameWord && SimFrameCount() > framesBefore + 50,
        "F1 pressed in the other program (held 30 frames, then 30 more) left the game's camera alone");
  s.player.KeyDownWhereverFocusIs(VK_F1);
  s.player.Frames(10);
  s.player.CloseOtherWindow();
  Check(GetForegroundWindow() == Game().window, "the game is in front again");
  s.player.Frames(30);
  s.player.KeyUp(VK_F1);
  s.player.Frames(10);
  Check(!Orthographic(), "F1 pressed in the other program and released in the game did nothing");
  SimInputCall calls[4];
  Check(SimInputCalls(calls, 4) == 0, "the game's cursor handling was not switched");
  FreeCameraOn(s.player);
}

// A drag held over the game view while tiles are taken: nothing is picked
// or drawn, and every tile matches the ground (a red square would not).
void DragDuringRun() {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  PickArea(s, 3, kCellSize);
  PressButton(s, kGenerateX, kGenerateY, "Requested to start generating minimap");
  Check(WaitFor([] { return TileExists(1, "grid_0_0.tga"); }, 20000), "the request runs");
  const std::uint64_t runFrame = SimFrameCount();
  // During the run the view is one cell high: a drag over most of it, off
  // the panel, is a cell or more, held while three more tiles are taken.
  const int startX = 320, startY = 20, side = static_cast<int>(s.height) * 9 / 10;
  s.player.MoveMouse(startX, startY);
  PostMessageA(Game().window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(startX, startY));
  s.player.Frames(3);
  for (int i = 1; i <= 8; ++i) {
    PostMessageA(Game().window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(startX + side * i / 8, startY + side * i / 8));
    s.player.Frames(2);
  }
  const int tilesAtPress = CountFiles(MapFolder(1), ".tga");
  WaitFor([&] { return CountFiles(MapFolder(1), ".tga") >= tilesAtPress + 3; }, 20000);
  PostMessageA(Game().window, WM_LBUTTONUP, 0, MAKELPARAM(startX + side, startY + side));
  Check(WaitForLine("Done", 1, 40000), "the run ends with \"Done\"");
  std::vector<SimDrawCall> calls(20000);
  calls.resize(static_cast<std::size_t>(std::min(20000, SimDrawCalls(runFrame, calls.data(), 20000))));
  Check(calls.empty(), "nothing was drawn through the game's debug drawer during the run (" +
                           std::to_string(calls.size()) + " calls)");
  CheckMap(1, 3, kCellSize, s.height, false);
}

// "Start anyway" starts only the request it was shown for: after the
// question, a changed "Resolution" takes it back, and a press where it was
// starts nothing; asked again, it starts the request.
void StartAnywayWithdrawn() {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  PickArea(s, 3, kCellSize);
  s.player.TypeInto(kFieldX, RowY(kResolutionRow), "8.9");
  s.player.Click(kGenerateX, kGenerateY);
  const std::string large = "Large request: 10201 cells";
  Check(WaitFor([&] { return LinesStartingWith(ReadLog(), large).size() == 1; }, 5000),
        "10,201 cells ask for a second press");
  s.player.TypeInto(kFieldX, RowY(kResolutionRow), "8.8");
  s.player.Click(kStartAnywayX, kStartAnywayY);
  s.player.Frames(20);
  const std::string log = ReadLog();
  Check(CountLines(log, "Requested to start generating minimap") == 0 && !fs::exists(LevelFolder()),
        "after \"Resolution\" changed, a press where \"Start anyway\" was starts nothing");
  // Asked again for the new value, the second press starts it; then cancel.
  s.player.Click(kGenerateX, kGenerateY);
  Check(WaitFor([&] { return !LinesStartingWith(ReadLog(), "Large request: 10404 cells").empty(); }, 5000),
        "8.8 asks again, naming its own size (10,404 cells)");
  PressButton(s, kStartAnywayX, kStartAnywayY, "Requested to start generating minimap");
  Check(WaitFor([] { return TileExists(1, "grid_0_0.tga"); }, 20000), "\"Start anyway\" started it");
  s.player.Click(kCancelX, kCancelY);
  Check(WaitForLine("Cancelled", 1, 10000), "and \"Cancel\" stops it");
  RunRecord record;
  const bool read = ReadRunFile(MapFolder(1), &record);
  Check(read && record.cellSize == 8.8f, "the request started is the one confirmed (cell size " +
                                             (read ? RunFloatText(record.cellSize) : "unread") + ")");
}

// Rows of the panel, below the buttons, that hold text.
int PanelTextRows(const checker::Image& frame, int fromY, int toY) {
  int rows = 0;
  for (int y = fromY; y < toY && y < frame.height; ++y) {
    int bright = 0;
    for (int x = 8; x < 290; ++x) {
      const std::uint8_t* p = PixelAt(frame, x, y);
      bright += p != nullptr && p[0] > 180 && p[1] > 180 && p[2] > 180;
    }
    rows += bright >= 3;
  }
  return rows;
}

// The map folder disappears during a run: the run stops, and the panel
// says why (more lines of text below the buttons than the cost alone) and
// offers "Resume".
void StoppedShowsCause() {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  PickArea(s, 2, kCellSize);
  s.player.Frames(5);
  const int idleRows = PanelTextRows(PresentedFrame(s, "presented-before-stop.tga"), kGenerateY + 20, 480);
  PressButton(s, kGenerateX, kGenerateY, "Requested to start generating minimap");
  Check(WaitFor([] { return TileExists(1, "grid_0_0.tga"); }, 20000), "the run wrote its first tile");
  std::error_code error;
  fs::remove_all(MapFolder(1), error);
  const std::string prefix = "Stopped: the folder is gone (error 0x3) writing ";
  Check(WaitFor([&] { return !LinesStartingWith(ReadLog(), prefix).empty(); }, 20000),
        "the run stops with \"" + prefix + "...\"");
  s.player.Frames(10);
  const int stoppedRows = PanelTextRows(PresentedFrame(s, "presented-after-stop.tga"), kGenerateY + 20, 480);
  std::fprintf(stderr, "  text rows below the buttons: %d before the run, %d after the stop\n", idleRows, stoppedRows);
  // The cause takes two wrapped lines of 13 pixels or more.
  Check(stoppedRows >= idleRows + 20, "the panel shows the cause below the buttons");
}

// In a window 480 pixels high, a panel left lower down by imgui.ini stays
// where it was put and ends at the window's bottom edge: what does not fit
// scrolls into view with the wheel.
void PanelFits480() {
  Session s = StartSession();
  const bool up = Prepare();
  std::ofstream("imgui.ini") << "[Window][Vantorel]\nPos=0,200\nSize=300,400\nCollapsed=0\n\n";
  if (!up || !FreeCameraOn(s.player)) return;
  s.player.Frames(5);
  const checker::Image before = PresentedFrame(s, "presented-480.tga");
  Check(before.height == 480 && LooksLikePanel(before, 150, 209), "the panel stays where it was put (title at 209)");
  s.player.MoveMouse(150, 300);
  for (int notch = 0; notch < 10; ++notch) {
    PostMessageA(Game().window, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), MAKELPARAM(150, 300));
  }
  s.player.Frames(10);
  const checker::Image scrolled = PresentedFrame(s, "presented-480-scrolled.tga");
  const int changed = ChangedPixels(before, scrolled, 8, 230, 280, 478);
  Check(changed > 2000,
        "the wheel scrolls the panel's content within the window (" + std::to_string(changed) + " pixels changed)");
  Check(LooksLikePanel(scrolled, 150, 209), "and the panel itself stays put");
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
  } else if (scenario == "frame_interval") {
    FrameInterval();
  } else if (scenario == "held_key_and_busy_request") {
    HeldKeyAndBusyRequest();
  } else if (scenario == "panel_drag_and_cancel") {
    PanelDragAndCancel();
  } else if (scenario == "window_found_by_title") {
    WindowFoundByTitle();
  } else if (scenario == "loaded_at_start") {
    LoadedAnyTime("start");
  } else if (scenario == "loaded_at_menu") {
    LoadedAnyTime("menu");
  } else if (scenario == "injected_in_level") {
    LoadedAnyTime("level");
  } else if (scenario == "foreign_build") {
    ForeignBuild();
  } else if (scenario == "second_copy") {
    SecondCopy();
  } else if (scenario == "foreign_presents") {
    ForeignPresents();
  } else if (scenario == "hostile_state") {
    HostileState();
  } else if (scenario == "resize_while_shown") {
    ResizeWhileShown();
  } else if (scenario == "typing_keeps_camera") {
    TypingKeepsCamera();
  } else if (scenario == "settings_frozen") {
    SettingsFrozen();
  } else if (scenario == "resized_during_run") {
    ResizedDuringRun();
  } else if (scenario == "cost_and_refusals") {
    CostAndRefusals();
  } else if (scenario == "disk_full") {
    DiskFull();
  } else if (scenario == "killed_mid_run") {
    KilledMidRun(false);
  } else if (scenario == "killed_between_levels") {
    KilledMidRun(true);
  } else if (scenario == "resume_damaged_run_file") {
    ResumeDamagedRunFile();
  } else if (scenario == "resume_short_tile") {
    ResumeShortTile();
  } else if (scenario == "resume_after_kill") {
    ResumeAfterKill(false);
  } else if (scenario == "resume_after_kill_between_levels") {
    ResumeAfterKill(true);
  } else if (scenario == "settle_killed") {
    SettleKilled();
  } else if (scenario == "settle_resumed") {
    SettleResumed();
  } else if (scenario == "stale_slow_frames") {
    PacedCapture(2, -1, -1, true);
  } else if (scenario == "stale_lag_and_jitter" || scenario == "stale_hitches") {
    PacedCapture(3, 3, 0, true);
  } else if (scenario == "stale_lag_control") {
    PacedCapture(2, 1, 0, false);
  } else if (scenario == "pace_figures") {
    PaceFigures();
  } else if (scenario == "streaming_settle") {
    StreamingSettle();
  } else if (scenario == "until_still") {
    UntilStill();
  } else if (scenario == "level_changed_mid_run") {
    LevelChangedMidRun(false, false);
  } else if (scenario == "level_unloaded_mid_run") {
    LevelChangedMidRun(true, false);
  } else if (scenario == "level_changed_mid_resume") {
    LevelChangedMidRun(false, true);
  } else if (scenario == "one_go_after_kill") {
    OneGoAfterKill("killed_mid_run");
  } else if (scenario == "one_go_after_kill_between_levels") {
    OneGoAfterKill("killed_between_levels");
  } else if (scenario == "slow_frames_click_and_drag") {
    SlowFramesClickAndDrag();
  } else if (scenario == "peeking_game") {
    PeekingGame();
  } else if (scenario == "keys_need_focus") {
    KeysNeedFocus();
  } else if (scenario == "drag_during_run") {
    DragDuringRun();
  } else if (scenario == "start_anyway_withdrawn") {
    StartAnywayWithdrawn();
  } else if (scenario == "stopped_shows_cause") {
    StoppedShowsCause();
  } else if (scenario == "panel_fits_480") {
    PanelFits480();
  } else {
    std::fprintf(stderr, "unknown scenario %s\n", name);
    return 2;
  }
  std::fprintf(stderr, "scenario %s: %s\n", name, g_failures == 0 ? "passed" : "FAILED");
  return g_failures == 0 ? 0 : 1;
}
