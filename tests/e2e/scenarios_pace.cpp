// Scenarios of a game at the pace of a real one: slow frames, render lag,
// jitter, hitches and ground that streams in; the figures of the capture's
// own pace.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "scenario_support.h"
#include "scenarios.h"

namespace e2e {

namespace {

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

// Checks a map folder that may be wrong: true when it matches the ground.
bool MapMatches(int k, const char* level = "MP_Sim", const checker::Options& options = checker::Options{}) {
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
  const int endsBefore = CountDoneLines(ReadLog()) + static_cast<int>(LinesStartingWith(ReadLog(), "Stopped").size());
  if (!PressButton(s, kGenerateX, kGenerateY, "Requested to start generating minimap")) return false;
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  const std::uint64_t firstFrame = SimFrameCount();
  QueryPerformanceCounter(&start);
  SimHoldPace(false);
  const bool ended = WaitFor(
      [endsBefore] {
        const std::string log = ReadLog();
        return CountDoneLines(log) + static_cast<int>(LinesStartingWith(log, "Stopped").size()) > endsBefore;
      },
      static_cast<unsigned>(cells * cells) * 20000u + 60000u);
  QueryPerformanceCounter(&end);
  SimHoldPace(true);
  Check(ended, "the run ends");
  if (timing != nullptr) {
    timing->seconds = static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    timing->firstFrame = firstFrame;
  }
  return ended;
}

// What the level logged of the render lag: the largest lag measured, the
// cells it was measured on and those not proven; false when the line is
// not there.
struct LagLine {
  int lag = -1;
  int measured = -1;
  int cells = -1;
  int unproven = -1;
};
bool LastLagLine(LagLine* line) {
  const std::vector<std::string> lines = LinesStartingWith(ReadLog(), "Render lag: ");
  if (lines.empty()) return false;
  std::fprintf(stderr, "  %s\n", lines.back().c_str());
  return std::sscanf(lines.back().c_str(), "Render lag: %d frames, measured on %d of %d cells (%d not proven)",
                     &line->lag, &line->measured, &line->cells, &line->unproven) == 4;
}

// The checker told what the game draws besides its ground.
checker::Options CheckerFor(const SimOptions& game) {
  checker::Options options;
  options.hud = game.hud;
  // The water moves the ground's colours by up to a pixel's worth.
  if (game.water) options.tolerancePixels = std::max(2.0, game.waterLevels / 2.0);
  options.brightnessLevels = static_cast<int>(game.flicker + game.exposureDrift * kSimExposureJumpFrames);
  options.sparseRows = game.groundKind == 2;
  options.uniformGround = game.groundKind == 1;
  return options;
}

// The lag the game is given once the third tile of a run is on disk (0:
// none), and the watch's end.
std::atomic<bool> g_lagWatchStop{false};
unsigned g_laterLag = 0;
DWORD WINAPI RaiseTheLagAfterTheThirdTile(LPVOID) {
  if (g_laterLag == 0) return 0;
  while (!g_lagWatchStop.load() && !TileExists(1, "grid_0_2.tga") && !TileExists(1, "grid_1_1.tga")) Sleep(5);
  if (!g_lagWatchStop.load()) SimSetRenderLag(g_laterLag);
  return 0;
}

void PrintFrameCounts() {
  const std::vector<std::string> frames = LinesStartingWith(ReadLog(), "Level 1: frames per cell");
  if (!frames.empty()) std::fprintf(stderr, "  %s\n", frames.back().c_str());
}

}  // namespace

// A game that shows a pose `renderLag` Presents after it took it, past the
// settle frames: every tile must show its cell, the level must log the lag
// it measured (the lag, or one more when the game took the pose after
// gathering the frame it was presenting), and the run must say once that
// the settle frames count from the new view. The control, with the
// measurement off, must give stale tiles.
void RenderLagCapture(int cells, int settleFrames, int settleMilliseconds, bool measured) {
  const SimOptions game = SimGetOptions();
  SimHoldPace(true);
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  SetSettle(s, settleFrames, settleMilliseconds);
  PickArea(s, cells, kCellSize);
  if (!RunAtPace(s, cells)) return;
  const bool right = MapMatches(1, "MP_Sim", CheckerFor(game));
  PrintFrameCounts();
  LagLine lag;
  const bool logged = LastLagLine(&lag);
  if (!measured) {
    Check(!right, "with the measurement off the checker finds stale tiles (the check can fail)");
    return;
  }
  // A cell whose view an animated HUD kept from being told apart is named,
  // never passed off under a plain "Done".
  const int unproven = NotProvenInLastDone(ReadLog());
  Check(right && (CountLines(ReadLog(), "Done") == 1 || (unproven > 0 && unproven <= 1 + cells * cells / 8)),
        "every tile shows its cell, and the run says \"Done\" (or names the few it could not prove)");
  const int renderLag = static_cast<int>(game.renderLag);
  Check(logged && lag.lag >= renderLag && lag.lag <= renderLag + 1 && lag.measured >= 1,
        "the level logs the render lag it measured");
  const int told = static_cast<int>(LinesStartingWith(ReadLog(), "The game shows a new view ").size());
  Check(told == (lag.lag >= settleFrames ? 1 : 0),
        "a lag that reaches the settle frames is said once a run, and only then");
}

void ProvenOrNamed(int cells, int settleFrames, int settleMilliseconds) {
  const SimOptions game = SimGetOptions();
  SimHoldPace(true);
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  SetSettle(s, settleFrames, settleMilliseconds);
  PickArea(s, cells, kCellSize);
  // A lag that rises during the run: once the third tile is on disk (a
  // thread of its own: the run is waited for here).
  g_lagWatchStop.store(false);
  g_laterLag = game.renderLagChangeFrame == 0 ? game.renderLagLater : 0;
  const HANDLE rising = CreateThread(nullptr, 0, &RaiseTheLagAfterTheThirdTile, nullptr, 0, nullptr);
  const bool ended = RunAtPace(s, cells);
  g_lagWatchStop.store(true);
  if (rising != nullptr) {
    WaitForSingleObject(rising, INFINITE);
    CloseHandle(rising);
  }
  if (!ended) return;
  const bool right = MapMatches(1, "MP_Sim", CheckerFor(game));
  PrintFrameCounts();
  LagLine lag;
  LastLagLine(&lag);
  const int unproven = NotProvenInLastDone(ReadLog());
  const bool plainDone = CountLines(ReadLog(), "Done") == 1;
  std::fprintf(stderr, "  %d tiles not proven; %s\n", unproven, right ? "every tile right" : "some tiles not right");
  for (const std::string& line : LinesStartingWith(ReadLog(), "Render lag rose"))
    std::fprintf(stderr, "  %s\n", line.c_str());
  Check(right || !plainDone, "never a tile not right under a plain \"Done\"");
  Check(plainDone == (unproven == 0) && lag.unproven == unproven, "the level's last line names every tile not proven");
  if (game.renderLagLater > game.renderLag + 1) {
    Check(!LinesStartingWith(ReadLog(), "Render lag rose from ").empty() || unproven > 0,
          "a lag that rose during the run is said");
  }
}

// Ground whose detail lies only between the sampled rows: no cell's change
// shows, and the largest lag measured on earlier cells stands in.
void SparseGround() {
  const SimOptions game = SimGetOptions();
  SimHoldPace(true);
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  SetSettle(s, 3, 0);
  PickArea(s, 2, kCellSize);
  SimSetGround(0);
  if (!RunAtPace(s, 2)) return;
  LagLine lag;
  Check(LastLagLine(&lag) && lag.lag >= static_cast<int>(game.renderLag),
        "the usual ground first: the lag is measured");
  Check(MapMatches(1), "the usual ground: every tile right");
  SimSetGround(2);
  SetSettle(s, 1, 0);
  if (!RunAtPace(s, 2)) return;
  // The home rows are grey: a cell is proven through other rows (a step
  // down samples its own) or not at all, and then it is named.
  const bool right = MapMatches(2, "MP_Sim", CheckerFor(SimGetOptions()));
  const int unproven = NotProvenInLastDone(ReadLog());
  Check(LastLagLine(&lag) && lag.unproven == unproven, "the level names every cell it could not prove");
  Check(right, "over the sparse ground every tile is right, proven or not");
  PrintFrameCounts();
}

// "Until still" at a render lag past the settle frames: the frames that
// still show the last cell are alike, and must not end the wait.
void UntilStillWithLag() {
  SimHoldPace(true);
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  s.player.Click(kFogBoxX, kUntilStillBoxY);
  SetSettle(s, 1, 1000);
  PickArea(s, 3, kCellSize);
  if (!RunAtPace(s, 3)) return;
  Check(MapMatches(1), "every tile shows its cell");
  int still = 0, of = 0, milliseconds = 0;
  const std::vector<std::string> lines = LinesStartingWith(ReadLog(), "Level 1: ");
  for (const std::string& line : lines) {
    std::fprintf(stderr, "  %s\n", line.c_str());
    std::sscanf(line.c_str(), "Level 1: %d of %d cells still before %d ms", &still, &of, &milliseconds);
  }
  Check(of == 9 && still >= 1, "cells still end before the 1000 ms once their view has shown");
}

// A level of one colour: nothing proves a cell; the capture ends all the
// same, names every tile not proven, and its tiles are that colour.
void UniformGround() {
  const SimOptions game = SimGetOptions();
  SimHoldPace(true);
  Session s = StartSession();
  if (!Prepare() || !FreeCameraOn(s.player)) return;
  s.player.Click(kFogBoxX, kFogBoxY);
  SetSettle(s, 3, 0);
  PickArea(s, 2, kCellSize);
  if (!RunAtPace(s, 2)) return;
  LagLine lag;
  Check(LastLagLine(&lag) && lag.cells == 4 && lag.unproven == 4, "the level says no cell was proven");
  Check(MapMatches(1, "MP_Sim", CheckerFor(game)) && NotProvenInLastDone(ReadLog()) == 4 &&
            CountLines(ReadLog(), "Done") == 0,
        "the run names the four tiles not proven, never a plain \"Done\", and every tile is the ground's colour");
  std::ifstream runFile(MapFolder(1) / "run.txt", std::ios::binary);
  const std::string run((std::istreambuf_iterator<char>(runFile)), std::istreambuf_iterator<char>());
  RunRecord record;
  std::string why;
  Check(ParseRunFile(run, &record, &why) && record.unproven.size() == 4, "run.txt names the four tiles not proven");
  // The window's Resume offer comes back to them.
  const bool offered = WaitFor(
      [] {
        for (const std::string& line : LinesStartingWith(ReadLog(), "Unfinished: ")) {
          if (line.find("(4 tiles not proven to show their cell)") != std::string::npos) return true;
        }
        return false;
      },
      20000);
  Check(offered, "\"Resume\" offers the folder for its four tiles not proven");
  PrintFrameCounts();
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

}  // namespace e2e
