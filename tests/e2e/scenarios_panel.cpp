// Scenarios of the panel and the player's input: keys, clicks, drags and
// typed values reach the panel once and only the panel, and it says what a
// request does.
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

namespace {

float GameOrthoSize() { return Member<float>(Game().viewSettings, member::ViewSettingsOrthoSize); }

// The camera's position: the last row of its camera-to-world matrix.
float CameraPosition(int axis) { return Member<float>(Game().camera, member::CameraToWorldPosition + 4 * axis); }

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

// A 3 x 3 area at "Resolution" 8.9: 10,201 cells, which asks for a second
// press ("Start anyway").
constexpr const char* kLargeRequest = "Large request: 10201 cells";
bool AskedAboutALargeRequest(Session& s) {
  if (!Prepare() || !FreeCameraOn(s.player)) return false;
  s.player.Click(kFogBoxX, kFogBoxY);
  PickArea(s, 3, kCellSize);
  s.player.TypeInto(kFieldX, RowY(kResolutionRow), "8.9");
  s.player.Click(kGenerateX, kGenerateY);
  const bool asked = WaitFor([] { return LinesStartingWith(ReadLog(), kLargeRequest).size() == 1; }, 5000);
  Check(asked, "10,201 cells ask for a second press");
  return asked;
}

}  // namespace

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

// Values typed and clicked while a request runs change neither the request
// nor the fields: one level of 3 x 3 cells of 300, the whole view one cell.
void SettingsFrozen() {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  // Cells of 3 s, so the edits below land while the run is under way on a
  // loaded machine too (each is some frames of typing).
  SetSettle(s, -1, 3000);
  PickArea(s, 3, kCellSize);
  PressButton(s, kGenerateX, kGenerateY, "Requested to start generating minimap");
  Check(WaitFor([] { return TileExists(1, "grid_0_1.tga"); }, 20000), "the request runs");
  s.player.TypeInto(kFieldX, RowY(kOrthoSizeRow), "700");
  const float orthoAfterTyping = GameOrthoSize();
  s.player.TypeInto(kFieldX, RowY(kResolutionRow), "50");
  s.player.Click(kPlusX, RowY(kLevelCountRow));
  s.player.Click(kFogBoxX, kFogBoxY);
  Check(CountLines(ReadLog(), "Done") == 0, "the fields were edited while the run was under way");
  Check(orthoAfterTyping == kCellSize, "\"OrthoView Size\" typed during the run leaves the view at the cell size (" +
                                           std::to_string(orthoAfterTyping) + ")");
  Check(FogValue() == 0, "\"Disable fog\" clicked during the run stays set");
  Check(WaitForLine("Done", 1, 60000), "the level ends with \"Done\"");
  // The settle makes no difference to the map: the repeat below goes quickly.
  SetSettle(s, -1, 0);
  s.player.Frames(kQuietFrames);
  const std::string log = ReadLog();
  Check(CountLines(log, "Begin generating") == 1 && !fs::exists(MapFolder(2)),
        "one level ran: \"Level count\" raised during the run added none");
  CheckMap(1, 3, kCellSize, s.height, false);
  // The fields kept their values: the same request again is the same map.
  if (Generate(s, 1, 9, nullptr)) CheckMap(2, 3, kCellSize, s.height, false);
  Check(!fs::exists(MapFolder(3)), "still one level per request");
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
  if (!AskedAboutALargeRequest(s)) return;
  const std::string large = kLargeRequest;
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
  // While the game presents nothing no further tile is copied, so the folder
  // is gone before the next tile's write however fast the run goes; the
  // removal is tried again while a write under way still holds a file.
  SimHoldPresents(true);
  const bool removed = WaitFor(
      [] {
        std::error_code error;
        fs::remove_all(MapFolder(1), error);
        return !fs::exists(MapFolder(1), error) && !error;
      },
      10000);
  SimHoldPresents(false);
  Check(removed, "the map folder is removed while the game presents nothing");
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

// "Start anyway" names the tile's bytes, which the back buffer's size sets:
// the game resized under the question takes it back, and a press where it
// was starts nothing; asked again, the question names the new size.
void StartAnywayResized() {
  Session s = StartSession();
  if (!AskedAboutALargeRequest(s)) return;
  const std::string large = kLargeRequest;
  std::int32_t result = -1;
  Check(SimResizeBuffers(1600, 1200, &result) && result == 0, "the game resizes to 1600 x 1200");
  s.player.Frames(5);
  s.player.Click(kStartAnywayX, kStartAnywayY);
  s.player.Frames(20);
  Check(CountLines(ReadLog(), "Requested to start generating minimap") == 0 && !fs::exists(LevelFolder()),
        "after the resize, a press where \"Start anyway\" was starts nothing");
  // Asked again, the check names the new size: a second question or, on a
  // drive with less room than that, the free-space refusal.
  const std::string refused = "Not enough free space: the request needs about ";
  s.player.Click(kGenerateX, kGenerateY);
  const auto checkedAgain = [&] {
    const std::string log = ReadLog();
    return LinesStartingWith(log, large).size() == 2 || !LinesStartingWith(log, refused).empty();
  };
  Check(WaitFor(checkedAgain, 5000), "\"Generate minimap\" checks the request again");
  const std::string log = ReadLog();
  const std::vector<std::string> asked = LinesStartingWith(log, large);
  const std::vector<std::string> refusals = LinesStartingWith(log, refused);
  const auto bytesNamed = [](const std::string& line) {
    const std::size_t about = line.rfind("about ");
    return about == std::string::npos ? std::string() : line.substr(about, line.find(' ', about + 6) - about);
  };
  const std::string before = asked.empty() ? std::string() : bytesNamed(asked.front());
  const std::string after =
      asked.size() == 2 ? bytesNamed(asked[1]) : (refusals.empty() ? std::string() : bytesNamed(refusals.front()));
  Check(!before.empty() && !after.empty() && before != after,
        "the new check names the new size (" + before + " GB at 800 x 600, " + after + " GB at 1600 x 1200)");
  Check(SimResizeBuffers(800, 600, &result) && result == 0, "the game goes back to 800 x 600");
  s.player.Frames(5);
  Check(!fs::exists(LevelFolder()), "nothing was captured");
}

// A game that stops presenting (minimised) during a run: nothing is
// captured meanwhile, "Cancel" pressed then takes effect at the next frame
// the game presents, and the folder is offered for "Resume".
void MinimisedDuringRun() {
  Session s = StartSession();
  if (!RunUnderWay(s)) return;
  SimHoldPresents(true);
  const std::uint64_t heldAt = SimFrameCount();
  const int tilesHeld = CountFiles(MapFolder(1), ".tga");
  s.player.ClickWithoutFrames(kCancelX, kCancelY);
  // Without a frame the panel is not drawn: the press waits, whatever time passes.
  const bool cancelledWhileHeld = WaitForLine("Cancelled", 1, 2000);
  const int tilesAfterWait = CountFiles(MapFolder(1), ".tga");
  const std::uint64_t framesWhileHeld = SimFrameCount() - heldAt;
  SimHoldPresents(false);
  // The frame under way when the game was minimised may still end, and the
  // tile read back before it may still land; nothing past them.
  Check(framesWhileHeld <= 1, "the minimised game presented no more frames (" + std::to_string(framesWhileHeld) + ")");
  Check(!cancelledWhileHeld, "\"Cancel\" waits for the game's next frame");
  Check(tilesAfterWait <= tilesHeld + 1,
        "no tile is captured while nothing is presented (" + std::to_string(tilesAfterWait - tilesHeld) + " landed)");
  Check(WaitForLine("Cancelled", 1, 10000), "at the game's next frames, \"Cancel\" stops the run");
  Check(CountLines(ReadLog(), "Done") == 0, "no \"Done\"");
  Check(WaitForResumeOffer(s), "the panel offers \"Resume\"");
}

}  // namespace e2e
