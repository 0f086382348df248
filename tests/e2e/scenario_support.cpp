/*
 * Helpers shared by the end-to-end scenarios: they poll the library's log file, read the simulated
 * game's objects and presented frames, drive the control panel through the Player's clicks, typing
 * and drags, and inspect the map folders under Vantorel. Every assertion goes through Check, which
 * prints a line and bumps g_failures, the counter RunScenario turns into the exit code. A usual
 * scenario calls StartSession, then Prepare (pins the panel, clears the level folder, waits for
 * the library), FreeCameraOn, PickArea and Generate, and finally CheckMap on each map folder it
 * expects.
 */
#include "scenario_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

namespace e2e {

// Set by RunScenario before any helper runs; ReadLog opens it on every poll, so the log is reread
// from the start each time.
const char* g_logFile = nullptr;
// Reset to 0 by RunScenario; only Check raises it, and a non-zero value makes the scenario return
// 1.
int g_failures = 0;

// Prints "[ok]" or "[FAILED]" before the description and counts failures without stopping the
// scenario, so later checks still run and report.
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

// Counts whole-line matches only: the search looks for line plus "\n" and accepts a hit only at
// the text's start or right after a newline. For "Done\nDone: 3 of 9\n", "Done" counts 1, since
// "Done:" is not followed by a newline. A last line without "\n" is never counted.
int CountLines(const std::string& text, const std::string& line) {
  int count = 0;
  std::size_t at = 0;
  const std::string wanted = line + "\n";
  while ((at = text.find(wanted, at)) != std::string::npos) {
    if (at == 0 || text[at - 1] == '\n') ++count;
    // Skips past the match so the same line is not found twice.
    at += wanted.size();
  }
  return count;
}

int CountDoneLines(const std::string& text) {
  // A level that ends logs either a bare "Done" line or a "Done: ..." line, so both forms are
  // added.
  return CountLines(text, "Done") + static_cast<int>(LinesStartingWith(text, "Done: ").size());
}

int NotProvenInLastDone(const std::string& text) {
  const std::vector<std::string> lines = LinesStartingWith(text, "Done: ");
  int written = 0, total = 0, unproven = 0;
  // Both the missing line and a line that does not parse into all three numbers give 0, the same
  // as "none not proven".
  if (lines.empty() || std::sscanf(lines.back().c_str(), "Done: %d of %d tiles written, %d not proven", &written,
                                   &total, &unproven) != 3) {
    return 0;
  }
  return unproven;
}

// Returns each line starting with prefix, without its newline; a final line with no newline is
// still included.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    // compare limits itself to the text that remains, so a line shorter than the prefix simply
    // fails to match.
    if (text.compare(at, prefix.size(), prefix) == 0) lines.push_back(text.substr(at, end - at));
    // Steps past the newline; after the last line this makes at exceed the size and ends the loop.
    at = end + 1;
  }
  return lines;
}

// Every read of the game's memory in these helpers goes through this reference.
const SimObjects& Game() { return *SimGetObjects(); }

bool Orthographic() { return Member<std::uint8_t>(Game().viewSettings, member::ViewSettingsOrthographic) != 0; }

std::uint32_t FogValue() { return Member<std::uint32_t>(Game().visualEnvironment, member::VisualEnvFog); }

// Reads four bytes at the fixed site, starting at offset 0.
std::uint32_t PatchBytes() { return sim::Get<std::uint32_t>(sim::AtFixed(sim::fixed::FreeCameraPatchSite), 0); }

fs::path LevelFolder(const char* level) { return fs::path("Vantorel") / level; }

// map1, map2 and so on inside Vantorel/<level>.
fs::path MapFolder(int k, const char* level) { return LevelFolder(level) / ("map" + std::to_string(k)); }

std::string ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

bool ReadRunFile(const fs::path& folder, RunRecord* record) {
  std::string why;
  // The parser's explanation in why is discarded; callers only learn whether the file read.
  return ParseRunFile(ReadText(folder / kRunFileName), record, &why);
}

std::string RunFileState(const fs::path& folder) {
  RunRecord record;
  // An empty string stands for a run.txt that is missing or does not parse.
  return ReadRunFile(folder, &record) ? RunStateName(record.state) : "";
}

int CountFiles(const fs::path& folder, const std::string& ending) {
  int count = 0;
  std::error_code error;
  // The error_code form does not throw: a missing folder leaves the loop empty and the count 0.
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    count += name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
  }
  return count;
}

Session StartSession() {
  const SimObjects& game = Game();
  // The screen size is read from the renderer once; Session keeps it for frame copies and drag
  // planning.
  const unsigned width = Member<std::uint32_t>(game.renderer, member::RendererScreenWidth);
  const unsigned height = Member<std::uint32_t>(game.renderer, member::RendererScreenHeight);
  return Session{Player(game.window), width, height};
}

bool Prepare() {
  // Pins the panel at (0, 0) with a fixed size, so the widget coordinates in the header hold.
  std::ofstream("imgui.ini") << "[Window][Vantorel]\nPos=0,0\nSize=300,400\nCollapsed=0\n\n";
  std::error_code error;
  // Removes maps of earlier runs so folder numbering starts again at map1; a failure is ignored
  // through error.
  fs::remove_all(LevelFolder(), error);
  // Waits up to 20 s for the library's start line in its log.
  const bool up = WaitFor([] { return ReadLog().find("Camera Manager initialized") != std::string::npos; }, 20000);
  Check(up, "the library started (\"Camera Manager initialized\" in its log)");
  return up;
}

bool FreeCameraOn(Player& player) {
  // The key stays down until the game reports the orthographic camera or 5 s pass, then is
  // released either way.
  player.KeyDown(VK_F1);
  const bool on = WaitFor(&Orthographic, 5000);
  player.KeyUp(VK_F1);
  Check(on, "F1 switches the game to the orthographic free camera");
  player.Frames(10);
  return on;
}

void SetSizes(Session& s, float cellSize) {
  char text[32];
  // View size and cell size are typed rounded to whole numbers: 2000 becomes "2000", 150 becomes
  // "150".
  std::snprintf(text, sizeof text, "%.0f", kViewSize);
  s.player.TypeInto(kFieldX, RowY(kOrthoSizeRow), text);
  std::snprintf(text, sizeof text, "%.0f", cellSize);
  s.player.TypeInto(kFieldX, RowY(kResolutionRow), text);
}

void SetSettle(Session& s, int frames, int milliseconds) {
  // A negative argument leaves that field as it is.
  if (frames >= 0) s.player.TypeInto(kFieldX, RowY(kSettleFramesRow), std::to_string(frames).c_str());
  if (milliseconds >= 0) s.player.TypeInto(kFieldX, RowY(kSettleMillisecondsRow), std::to_string(milliseconds).c_str());
}

DragPlan PlanDrag(const Session& s, int cells, float cellSize) {
  // World units per screen pixel, from the view size over the screen height: 2000 / 1080 is about
  // 1.85.
  const float unitsPerPixel = kViewSize / static_cast<float>(s.height);
  // The side covers cells plus a fifth of a cell, so the selection reaches the last cell; 3 cells
  // of 300 at 1080 pixels give 960 / 1.85, about 518 pixels.
  const int side = static_cast<int>((cells + 0.2f) * cellSize / unitsPerPixel);
  // The square is placed 40 pixels in from the right edge and 60 down, away from the panel on the
  // left: at width 1920 and side 518 it starts at x 1362.
  return {static_cast<int>(s.width) - side - 40, 60, side};
}

void PickArea(Session& s, int cells, float cellSize) {
  SetSizes(s, cellSize);
  const DragPlan drag = PlanDrag(s, cells, cellSize);
  s.player.Drag(drag.startX, drag.startY, drag.startX + drag.side, drag.startY + drag.side);
}

bool RunUnderWay(Session& s) {
  if (!Prepare() || !FreeCameraOn(s.player)) return false;
  // Toggles the fog box once; on a fresh game this turns fog off.
  s.player.Click(kFogBoxX, kFogBoxY);
  SetSettle(s, -1, 300);
  PickArea(s, 3, kCellSize);
  PressButton(s, kGenerateX, kGenerateY, "Requested to start generating minimap");
  // The second tile of map1 existing shows the run has passed its first cell and is still going.
  const bool underWay = WaitFor([] { return TileExists(1, "grid_0_1.tga"); }, 30000);
  Check(underWay, "the run wrote grid_0_1");
  return underWay;
}

bool Generate(Session& s, int levels, int cellsExpected, double* seconds) {
  // Done lines already in the log are counted first, so only those logged after this click count
  // towards levels.
  const int doneBefore = CountDoneLines(ReadLog());
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  s.player.Click(kGenerateX, kGenerateY);
  // The time limit grows with the cells: 20 s plus 2.5 s per cell, so 9 + 36 cells allow 132.5 s.
  const DWORD limit = 20000 + static_cast<DWORD>(cellsExpected) * 2500;
  const DWORD began = GetTickCount();
  while (CountDoneLines(ReadLog()) < doneBefore + levels) {
    if (GetTickCount() - began > limit) {
      Check(false, "generation finished in time");
      return false;
    }
    Sleep(5);
  }
  // The time runs from the click until the last expected Done line was seen, so up to a 5 ms poll
  // too late.
  QueryPerformanceCounter(&end);
  if (seconds != nullptr) {
    *seconds = static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
  }
  return true;
}

bool CheckMap(int k, int gridAmount, float cellSize, unsigned screenHeight, bool fog, const char* level) {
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
  // The size check is recorded but does not stop the folder check; the return value reflects only
  // the checker's verdict.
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

bool OverridesApplied() {
  const SimObjects& o = Game();
  // All seven values must match at once; any one differing gives false.
  return Member<std::int32_t>(o.sceneSettings, member::SceneSettingsA) == 4096 &&
         Member<float>(o.sceneSettings, member::SceneSettingsB) == 500.0f &&
         Member<std::uint32_t>(o.sceneSettings, member::SceneSettingsC) == 0 &&
         Member<float>(o.contextSettings, member::ContextSettingsA) == 4000.0f &&
         Member<std::uint8_t>(o.contextSettings, member::ContextSettingsB) == 1 &&
         Member<float>(o.distance, member::DistanceA) == 1000.0f &&
         Member<float>(o.distance, member::DistanceB) == 1000.0f;
}

checker::Image CopiedFrame(unsigned width, unsigned height, bool (*copy)(std::uint8_t* pixels, unsigned size),
                           const char* keepAs) {
  // The copy callback fills four bytes per pixel: 1920 x 1080 needs 8,294,400 bytes.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  checker::Image image;
  // A failed copy returns an image with no pixels, which PixelAt and LooksLikePanel treat as
  // absent.
  if (!copy(rgba.data(), static_cast<unsigned>(rgba.size()))) return image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  // Drops the fourth byte of each pixel, keeping r, g and b in order.
  for (std::size_t i = 0, j = 0; i < rgba.size(); i += 4, j += 3) {
    image.rgb[j] = rgba[i];
    image.rgb[j + 1] = rgba[i + 1];
    image.rgb[j + 2] = rgba[i + 2];
  }
  if (keepAs != nullptr) checker::WriteTga(keepAs, image);
  return image;
}

checker::Image PresentedFrame(const Session& s, const char* keepAs) {
  return CopiedFrame(s.width, s.height, &SimCopyPresentedFrame, keepAs);
}

const std::uint8_t* PixelAt(const checker::Image& frame, int x, int y) {
  if (frame.rgb.empty() || x < 0 || y < 0 || x >= frame.width || y >= frame.height) return nullptr;
  // Rows are width pixels of three bytes: (2, 1) in a frame 4 wide starts at byte (1 * 4 + 2) * 3
  // = 18.
  return &frame.rgb[(static_cast<std::size_t>(y) * frame.width + x) * 3];
}

bool TitleBarAt(const checker::Image& frame, int x, int y) {
  const std::uint8_t* p = PixelAt(frame, x, y);
  // Each channel must be within 3 of the title-bar colour.
  return p != nullptr && std::abs(p[0] - 26) <= 3 && std::abs(p[1] - 23) <= 3 && std::abs(p[2] - 31) <= 3;
}

bool LooksLikePanel(const checker::Image& frame, int x, int y) {
  if (frame.rgb.empty()) return false;
  const bool titleBar = TitleBarAt(frame, x, y);
  std::set<std::uint32_t> colours;
  // Samples every 97th pixel (3 * 97 bytes apart); more than 500 distinct colours among the
  // samples means the game's ground is drawn around the panel, not a blank frame.
  for (std::size_t i = 0; i < frame.rgb.size(); i += 3 * 97) {
    colours.insert(frame.rgb[i] | frame.rgb[i + 1] << 8 | frame.rgb[i + 2] << 16);
  }
  return titleBar && colours.size() > 500;
}

int ChangedPixels(const checker::Image& a, const checker::Image& b, int left, int top, int right, int bottom) {
  int changed = 0;
  // The rectangle is half-open: right and bottom are excluded; pixels outside either frame are not
  // counted.
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const std::uint8_t* p = PixelAt(a, x, y);
      const std::uint8_t* q = PixelAt(b, x, y);
      changed += p != nullptr && q != nullptr && (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]);
    }
  }
  return changed;
}

bool ResumeButtonAt(const checker::Image& frame) {
  // Samples 11 pixels above the Generate row's centre, in the button's upper padding, at the
  // Resume column.
  const std::uint8_t* p = PixelAt(frame, kResumeX, kGenerateY - 11);
  // Blue at least 70 and at least 20 above both red and green separates the button from the
  // near-black panel background.
  return p != nullptr && p[2] >= 70 && p[2] >= p[0] + 20 && p[2] >= p[1] + 20;
}

bool WaitForResumeOffer(const Session& s) {
  if (WaitFor([&s] { return ResumeButtonAt(PresentedFrame(s, nullptr)); }, 10000)) return true;
  // On a timeout the frame is saved and the pixel printed, to show what was there instead.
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
  // Counts only directories in the level folder; a missing folder gives 0.
  for (const auto& entry : fs::directory_iterator(LevelFolder(), error)) count += entry.is_directory();
  return count;
}

bool PressButton(Session& s, int x, int y, const std::string& logged) {
  // Lets three frames pass first, so the click lands after the drag has ended.
  s.player.Frames(3);
  for (int attempt = 0; attempt < 3; ++attempt) {
    // The count is taken before each click, so a line already logged by an earlier press does not
    // count as this one.
    const std::size_t before = LinesStartingWith(ReadLog(), logged).size();
    s.player.Click(x, y);
    // Up to three clicks, each given 3 s for a new matching log line.
    if (WaitFor([&] { return LinesStartingWith(ReadLog(), logged).size() > before; }, 3000)) return true;
  }
  Check(false, "the press was taken (\"" + logged + "\" logged)");
  return false;
}

}  // namespace e2e
