// Scenarios of a capture's files and of "Resume": the disk fills, the game
// is killed, run.txt is damaged or a tile cut short, and the folders end as
// those of a capture in one go.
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

// A 3 x 3 capture cancelled after its second tile, its info.txt removed:
// run.txt is all that says what the folder holds.
bool CancelledWithoutInfo(Session& s) {
  if (!RunUnderWay(s)) return false;
  s.player.Click(kCancelX, kCancelY);
  Check(WaitForLine("Cancelled", 1, 10000), "\"Cancel\" stops it");
  std::error_code error;
  fs::remove(MapFolder(1) / kInfoFileName, error);
  Check(CountFiles(MapFolder(1), ".tga") < 9 && !fs::exists(MapFolder(1) / kInfoFileName),
        "an unfinished folder without info.txt");
  return g_failures == 0;
}

// Switches the free camera off and on, so the panel looks for an unfinished
// folder again.
bool Rescan(Session& s) { return ToggleWithinTwoSeconds(s, false) && ToggleWithinTwoSeconds(s, true); }

// Rescans and waits for the panel's line.
bool RescanSays(Session& s, const std::string& line) {
  if (!Rescan(s)) return false;
  const bool said = WaitForLine(line, 1, 5000);
  Check(said, "the panel says: " + line);
  return said;
}

// Where "Resume" would be: nothing to press, nothing captured.
void NoResumeStarts(Session& s, int tilesBefore) {
  s.player.Click(kResumeX, kGenerateY);
  s.player.Frames(30);
  Check(CountLines(ReadLog(), "Resuming ") == 0 && CountFiles(MapFolder(1), ".tga") == tilesBefore,
        "no resume starts and nothing is captured");
}

}  // namespace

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
  // While the game presents nothing no further tile is copied, so the disk is
  // full before the last tile's write however fast the run goes.
  SimHoldPresents(true);
  {
    std::FILE* filler = std::fopen("filler.bin", "wb");
    std::vector<char> block(65536, 'x');
    while (filler != nullptr && std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
      if (std::fflush(filler) != 0) break;
    }
    if (filler != nullptr) std::fclose(filler);
  }
  SimHoldPresents(false);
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
      return RunFloatText(r.corner1.x) + " " + RunFloatText(r.corner1.z) + " " + RunFloatText(r.corner2.x) + " " +
             RunFloatText(r.corner2.z) + " " + RunFloatText(r.cellSize) + " " + RunFloatText(r.firstCell.x) + " " +
             RunFloatText(r.firstCell.z) + " " + std::to_string(r.cells);
    };
    const bool samePlan = ReadRunFile(MapFolder(k), &inOneGoRun) && ReadRunFile(resumed / name, &resumedRun) &&
                          plan(inOneGoRun) == plan(resumedRun);
    Check(samePlan, name + ": the same plan in both run.txt files");
  }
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

// A finished folder whose tile is damaged afterwards (cut to nothing) is
// unfinished: the panel says how many tiles are whole, and "Resume" captures
// the damaged one again.
void DoneFolderDamagedTile() {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  SetSettle(s, -1, 0);
  PickArea(s, 2, kCellSize);
  if (!Generate(s, 1, 4, nullptr) || !CheckMap(1, 2, kCellSize, s.height, false)) return;
  std::ofstream(MapFolder(1) / "grid_0_0.tga", std::ios::binary | std::ios::trunc).close();
  const std::string line = "Unfinished: .\\Vantorel\\MP_Sim\\map1 (3 of 4 tiles whole)";
  Check(WaitForLine(line, 1, 10000), "the log says \"" + line + "\"");
  Check(WaitForResumeOffer(s), "the panel offers \"Resume\"");
  PressButton(s, kResumeX, kGenerateY, "Resuming \".\\Vantorel\\MP_Sim\\map1\"");
  Check(WaitForLine("Done", 2, 30000), "\"Resume\" ends with \"Done\"");
  CheckMap(1, 2, kCellSize, s.height, false);
  Check(!fs::exists(MapFolder(2)), "no other folder");
}

// An unfinished folder below a finished newer one is offered: three
// captures of one cell (map1 to map3), map2 deleted, a capture of 3 x 3
// lands in map2, and a tile of it is lost.
void UnfinishedBelowNewest() {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  SetSettle(s, -1, 0);
  PickArea(s, 1, kCellSize);
  for (int k = 1; k <= 3; ++k) {
    if (!Generate(s, 1, 1, nullptr)) return;
  }
  // The panel may be reading map2's files for its scan as the user deletes
  // it: the folder goes once the last of them is closed.
  const bool removed = WaitFor(
      [] {
        std::error_code error;
        fs::remove_all(MapFolder(2), error);
        return !fs::exists(MapFolder(2));
      },
      10000);
  Check(removed, "map2 is deleted");
  PickArea(s, 3, kCellSize);
  if (!Generate(s, 1, 9, nullptr) || !CheckMap(2, 3, kCellSize, s.height, false)) return;
  std::error_code error;
  fs::remove(MapFolder(2) / "grid_1_1.tga", error);
  Check(WaitForResumeOffer(s), "the panel offers \"Resume\" for map2, below the finished map3");
  PressButton(s, kResumeX, kGenerateY, "Resuming \".\\Vantorel\\MP_Sim\\map2\"");
  Check(WaitForLine("Done", 5, 30000), "\"Resume\" ends with \"Done\"");
  CheckMap(2, 3, kCellSize, s.height, false);
  Check(MapFolderCount() == 3, "no other folder");
}

// Level names that differ only in case get folders of their own, and a run
// in one of them never lands in the other's.
void CaseNames() {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  SetSettle(s, -1, 0);
  PickArea(s, 2, kCellSize);
  if (!Generate(s, 1, 4, nullptr) || !CheckMap(1, 2, kCellSize, s.height, false)) return;
  SimLoadLevel("Levels/mp_sim/mp_sim", "mp_sim");
  Check(WaitForLine("Capture settings applied to mp_sim", 1, 10000), "in mp_sim");
  if (!Generate(s, 1, 4, nullptr)) return;
  std::string other;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("Vantorel", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("mp_sim~", 0) == 0) other = name;
  }
  Check(!other.empty(), "mp_sim's captures go to a folder of their own (" + other + ")");
  Check(!fs::exists(MapFolder(2)), "MP_Sim's folder holds only its own map1");
  Check(!other.empty() && ReadText(LevelFolder(other.c_str()) / "map1" / "run.txt").find("\r\nlevel_name=mp_sim\r\n") !=
                              std::string::npos,
        "its run.txt names its level");
  const std::string run = ReadText(MapFolder(1) / "run.txt");
  Check(run.find("\r\nlevel_name=MP_Sim\r\n") != std::string::npos, "MP_Sim's run.txt names MP_Sim");
}

// The level loaded again under its own name in the middle of a run.
void LevelReloaded() {
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  PickArea(s, 3, kCellSize);
  PressButton(s, kGenerateX, kGenerateY, "Requested to start generating minimap");
  Check(WaitFor([] { return TileExists(1, "grid_0_1.tga"); }, 30000), "the run wrote grid_0_1");
  SimLoadLevel("Levels/MP_Sim/MP_Sim", "MP_Sim");
  Check(WaitForLine("Stopped: the level was reloaded (MP_Sim)", 1, 10000),
        "the run stops: \"Stopped: the level was reloaded (MP_Sim)\"");
}

// run.txt edited while info.txt is missing: a grid its corners do not give
// (a thousand times the cells, or the first cell moved) is refused with the
// reason, and the folder put back as it was resumes to a right map.
void ResumeRunFileWithoutInfo() {
  Session s = StartSession();
  if (!CancelledWithoutInfo(s)) return;
  const fs::path runFile = MapFolder(1) / kRunFileName;
  const std::string original = ReadText(runFile);
  RunRecord record;
  const bool read = ReadRunFile(MapFolder(1), &record);
  Check(read, "run.txt reads");
  if (!read) return;
  const int tiles = CountFiles(MapFolder(1), ".tga");
  RunRecord manyCells = record;
  manyCells.cells = 1024;
  RunRecord moved = record;
  moved.firstCell.x += record.cellSize;
  for (const RunRecord& edited : {manyCells, moved}) {
    std::ofstream(runFile, std::ios::binary | std::ios::trunc) << RunFileText(edited);
    const std::string line = "Unfinished: .\\Vantorel\\MP_Sim\\map1 cannot be resumed: run.txt's grid (" +
                             std::to_string(edited.cells) + " cells per side from " + RunFloatText(edited.firstCell.x) +
                             " " + RunFloatText(edited.firstCell.z) + ") is not the one its corners and cell size " +
                             RunFloatText(edited.cellSize) + " give";
    if (!RescanSays(s, line)) return;
    NoResumeStarts(s, tiles);
  }
  std::ofstream(runFile, std::ios::binary | std::ios::trunc) << original;
  if (!Rescan(s)) return;
  Check(WaitForResumeOffer(s), "run.txt as it was: the panel offers \"Resume\"");
  PressButton(s, kResumeX, kGenerateY, "Resuming \".\\Vantorel\\MP_Sim\\map1\"");
  Check(WaitForLine("Done", 1, 30000), "\"Resume\" ends with \"Done\"");
  CheckMap(1, 3, kCellSize, s.height, false);
}

// A folder where a missing tile goes cannot be written over: "Resume" stops
// at once naming it, and once it is moved away "Resume" completes the map.
void FolderInTilePlace() {
  Session s = StartSession();
  if (!CancelledWithoutInfo(s)) return;
  const fs::path inTheWay = MapFolder(1) / "grid_2_2.tga";
  fs::create_directories(inTheWay / "inside");
  const int tiles = CountFiles(MapFolder(1), ".tga");
  Check(WaitForResumeOffer(s), "the panel offers \"Resume\"");
  PressButton(s, kResumeX, kGenerateY, "Resuming \".\\Vantorel\\MP_Sim\\map1\"");
  const std::string why =
      "cannot be resumed: \".\\Vantorel\\MP_Sim\\map1\\grid_2_2.tga\" is a folder, not a tile: move it away to resume";
  Check(WaitFor([&] { return ReadLog().find(why) != std::string::npos; }, 10000), "the run stops: ... " + why);
  s.player.Frames(kQuietFrames);
  Check(CountFiles(MapFolder(1), ".tga") == tiles && fs::is_directory(inTheWay / "inside"),
        "nothing is captured and the folder is left as it was");
  std::error_code error;
  fs::remove_all(inTheWay, error);
  Check(WaitForResumeOffer(s), "the folder moved away: the panel offers \"Resume\"");
  PressButton(s, kResumeX, kGenerateY, "Resuming \".\\Vantorel\\MP_Sim\\map1\"");
  Check(WaitForLine("Done", 1, 30000), "\"Resume\" ends with \"Done\"");
  CheckMap(1, 3, kCellSize, s.height, false);
}

}  // namespace e2e
