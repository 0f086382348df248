// Scenarios of a game less friendly than the usual one: loaded at any time,
// another build, a second copy, state left bound, frames that are not the
// game's, a back buffer that changes size and levels that change under a run.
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

bool CaptureSettingsApplied(const char* level) {
  return CountLines(ReadLog(), std::string("Capture settings applied to ") + level) >= 1 && OverridesApplied();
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

// The game's second window as presented; empty when there is none.
checker::Image SecondWindowFrame(const char* keepAs) {
  return CopiedFrame(kSimSecondWindowWidth, kSimSecondWindowHeight, &SimCopySecondWindowFrame, keepAs);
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

}  // namespace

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

}  // namespace e2e
