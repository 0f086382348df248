// One level of a generation request, on the worker thread: prepares the
// game's view, plans the grid, makes the map folder with its run.txt and
// info.txt and walks the free camera over every cell, handing each frame to
// the capture on the render thread.
#include "generation/generation_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "base/duration_text.h"
#include "base/error_words.h"
#include "base/log.h"
#include "base/platform.h"
#include "camera/camera_manager.h"
#include "capture_files/capture_files.h"
#include "capture_files/durable_file.h"
#include "game/game_build.h"
#include "generation/capture_pace.h"
#include "generation/generation_request.h"
#include "generation/grid_plan.h"
#include "generation/info_file.h"
#include "generation/level_check.h"
#include "generation/level_name.h"
#include "generation/pose_path.h"
#include "generation/resume_plan.h"
#include "generation/whole_file.h"

namespace {

constexpr std::uint32_t kSizePollMilliseconds = 250;
// How long the game may take a pose before the run says it is waiting.
constexpr std::uint32_t kPoseWaitMilliseconds = 5000;
// How long the tiles copied may take to be written before the run says it
// is waiting for them.
constexpr std::uint32_t kWriteWaitMilliseconds = 5000;
// How long a cell's tile may find no room in the capture (the writes
// behind) before the run says it is waiting for the disk.
constexpr std::uint32_t kDiskWaitMilliseconds = 5000;

// Cells of the whole grid, for the progress display; saturates.
int CellCount(const GridPlan& plan) {
  if (!(plan.gridAmount > 0.0f)) return 0;
  const double side = static_cast<double>(plan.gridAmount);
  const double cells = side * side;
  return cells >= 2147483647.0 ? 2147483647 : static_cast<int>(cells);
}

// Whether `folder` is a map folder of `levelFolder` that holds nothing but
// leftovers of writes cut short; those are removed. One that cannot be
// cleared is not reused (said in a line): the caller makes a new one.
bool ClearLeftoversOnly(const std::string& levelFolder, const std::string& folder) {
  const std::string prefix = levelFolder + "\\";
  std::vector<std::string> names;
  if (folder.compare(0, prefix.size(), prefix) != 0 || ParseMapFolderName(folder.substr(prefix.size())) == 0 ||
      !HoldsOnlyLeftovers(folder, &names)) {
    return false;
  }
  for (const std::string& name : names) {
    const Result removed = g_platform.removeFile((folder + "\\" + name).c_str());
    if (!removed.Ok()) {
      LogWarning("\"%s\" is not reused, a new map folder is made: %s", folder.c_str(), removed.Text().c_str());
      return false;
    }
  }
  return true;
}

// The line that says why a folder could not be made: the path, the system
// error and its words for a folder.
std::string FolderFailureLine(const std::string& path, const Result& failed) {
  const std::uint32_t error = SystemErrorOf(failed);
  return "Failed to create path \"" + path + "\", error code " + HexText(error) + ": " + FolderErrorCause(error);
}

// `reuse` when it still holds nothing but leftovers, else the first
// "map<k>" under the level folder that does not exist yet. On a failure
// `mapFolder` is the path that could not be made.
Result CreateMapFolder(const std::string& levelFolder, const std::string& reuse, std::string* mapFolder) {
  if (!reuse.empty() && ClearLeftoversOnly(levelFolder, reuse)) {
    *mapFolder = reuse;
    return Result();
  }
  Result created;
  for (int k = 1; k <= kMaxMapFolderNumber; ++k) {
    *mapFolder = MapFolderPath(levelFolder, k);
    created = g_platform.createDirectory(mapFolder->c_str());
    if (created.Ok() || SystemErrorOf(created) != kErrorAlreadyExists) break;
  }
  return created;
}

// The level folder, made when it is not there; an existing folder is
// fine. A failure when it cannot be made or a file is in its way.
Result MakeLevelFolder(const std::string& levelFolder) {
  const Result created = g_platform.createDirectory(levelFolder.c_str());
  if (created.Ok() || SystemErrorOf(created) != kErrorAlreadyExists) return created;
  // Something of that name is there: a folder only if it can be listed.
  std::vector<std::string> names;
  return g_platform.listFolder(levelFolder.c_str(), &names).Ok() ? Result() : created;
}

void LogProgress(const RequestProgress& progress, int done, double secondsSoFar, int doneAtStart) {
  const int total = progress.CellsTotal();
  char left[32];
  const int walked = done - doneAtStart;
  FormatDuration(walked > 0 ? secondsSoFar / walked * (total - done) : 0.0, left, sizeof left);
  LogInfo("Level %d of %d: %d of %d cells, %s left", progress.LevelIndex() + 1, progress.LevelCount(), done, total,
          left);
}

// The one line that says why a level stopped, logged; the level returns it.
std::string StopWith(const std::string& line) {
  LogError("%s", line.c_str());
  return line;
}

// The one line that stops a run (logged): what failed, why, and where.
std::string StopLine(const Result& failed, const std::string& path) {
  const std::uint32_t systemError = SystemErrorOf(failed);
  const std::string cause = FatalWriteCause(systemError);
  if (!cause.empty()) {
    return StopWith("Stopped: " + cause + " (error " + HexText(systemError) + ") writing \"" + path + "\"");
  }
  return StopWith("Stopped: could not write \"" + path + "\": " + failed.Text());
}

LevelResult Stopped(const std::string& line) { return {LevelOutcome::kStopped, line}; }

// "Done: 9 of 9 tiles written, 2 not proven (the view could not be told
// from the last): grid_0_1, grid_2_2", the first ten named.
std::string NotProvenText(long long written, long long total, const std::vector<TileIndex>& unproven) {
  constexpr std::size_t kNamed = 10;
  std::string text = "Done: " + std::to_string(written) + " of " + std::to_string(total) + " tiles written, " +
                     std::to_string(unproven.size()) + " not proven (the view could not be told from the last): ";
  for (std::size_t i = 0; i < unproven.size() && i < kNamed; ++i) {
    if (i > 0) text += ", ";
    text += TileName(unproven[i].first, unproven[i].second);
  }
  if (unproven.size() > kNamed) text += ", ... (" + std::to_string(unproven.size() - kNamed) + " more)";
  return text;
}

struct BackBuffer {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

BackBuffer CurrentBackBuffer() {
  const game::Address renderer = game::Renderer();
  if (renderer == 0) return {};
  return {game::ScreenWidth(renderer), game::ScreenHeight(renderer)};
}

// Waits until the back buffer fits tiles of `side` (any side when it is 0:
// then only as wide as high). The waiting line is logged once per wait.
// False when the request is cancelled meanwhile.
bool WaitForBackBuffer(GenerationRequest& request, std::uint32_t side, BackBuffer* buffer) {
  bool announced = false;
  for (;;) {
    *buffer = CurrentBackBuffer();
    const std::uint32_t wanted = side != 0 ? side : buffer->height;
    if (BackBufferFitsTiles(wanted, buffer->width, buffer->height)) break;
    if (!announced) {
      announced = true;
      LogWarning("%s", WaitingLine(wanted, buffer->width, buffer->height).c_str());
    }
    request.Progress().SetWaiting(wanted, buffer->width, buffer->height);
    if (request.Cancelling()) {
      request.Progress().ClearWaiting();
      return false;
    }
    g_platform.sleepMilliseconds(kSizePollMilliseconds);
  }
  request.Progress().ClearWaiting();
  return true;
}

// One level's walk over the cells it still lacks, shared by a new level and
// a resumed one.
class LevelWalk {
 public:
  LevelWalk(GenerationRequest& request, RequestRun& run, CameraManager& cameraManager, const std::string& folder,
            RunRecord record, const GridPlan& plan)
      : m_request(request),
        m_progress(request.Progress()),
        m_capture(request.Capture()),
        m_run(run),
        m_cameraManager(cameraManager),
        m_folder(folder),
        m_record(record),
        m_plan(plan),
        m_unprovenBefore(record.unproven) {}

  std::string RunFilePath() const { return m_folder + "\\run.txt"; }
  std::string InfoFilePath() const { return m_folder + "\\info.txt"; }

  // Writes run.txt with the state given.
  Result WriteRunFile(RunState state) {
    m_record.state = state;
    m_record.unproven = Unproven();
    return WriteTextFileDurably(RunFilePath(), RunFileText(m_record));
  }

  Result WriteInfoFile() { return WriteTextFileDurably(InfoFilePath(), InfoFileText(m_record.height, m_plan)); }

  // A file of the level that could not be written stops it: its line is
  // logged and kept (the first one only). False then.
  bool StopUnlessWritten(const Result& written, const std::string& path) {
    if (written.Ok()) return true;
    KeepStop(StopLine(written, path));
    return false;
  }

  // Walks every cell not in `present`; the outcome of the walk (kDone here
  // means walked to the end).
  LevelOutcome Walk(const std::set<TileIndex>& present) {
    m_progress.BeginCells(CellCount(m_plan));
    // The level this walk began in is part of every cell's fence.
    std::string levelName;
    const game::Address level = game::LevelObject();
    if (level == 0 || !LevelShortName(&levelName)) {
      KeepStop(StopWith("Stopped: the level was unloaded"));
      return LevelOutcome::kStopped;
    }
    SettleSettings settle = SettleOf(m_record);
    settle.measureLag = m_request.Settings().settle.measureLag;
    m_settleFrames = settle.frames;
    m_capture.SetLevel({m_folder, level, levelName, settle, m_record.height});
    LogInfo("%s", SettleText(settle).c_str());
    const int doneAtStart = static_cast<int>(present.size());
    m_progress.SkipCells(doneAtStart);
    m_written = present.size();
    const auto levelStart = std::chrono::steady_clock::now();
    auto lastProgressLine = levelStart;
    // Row after row, each the other way from the last, so each cell is one
    // step from the one before and a row change one step down.
    int columns = 0;
    while (IndexInGrid(m_plan, columns)) ++columns;
    for (int row = 0; IndexInGrid(m_plan, row); ++row) {
      for (int step = 0; step < columns; ++step) {
        const int column = row % 2 == 0 ? step : columns - 1 - step;
        if (present.count({row, column}) != 0) continue;
        if (m_request.Cancelling()) return LevelOutcome::kCancelled;
        // A write that failed for good stops the run before the next cell.
        if (!TakeWrites()) return LevelOutcome::kStopped;
        const LevelOutcome outcome = CaptureCell(row, column);
        if (outcome != LevelOutcome::kDone) return outcome;
        const int done = m_progress.CountCell();
        // The same progress as the panel, at most once a second.
        const auto now = std::chrono::steady_clock::now();
        if (now - lastProgressLine >= std::chrono::seconds(1)) {
          lastProgressLine = now;
          LogProgress(m_progress, done, std::chrono::duration<double>(now - levelStart).count(), doneAtStart);
        }
      }
    }
    if (!m_frames.perCell.empty()) {
      LogInfo("Level %d: %s", m_progress.LevelIndex() + 1, FrameCountsText(m_frames, settle).c_str());
      LogInfo("%s", RenderLagText(m_frames).c_str());
      if (settle.untilStill) {
        LogInfo("Level %d: %s", m_progress.LevelIndex() + 1, StillCellsText(m_frames, settle).c_str());
      }
    }
    return LevelOutcome::kDone;
  }

  // Waits until every tile copied is written (or failed), taking their
  // results; false when one failed for good (the stop is logged once).
  bool FinishWrites() {
    const auto start = std::chrono::steady_clock::now();
    bool announced = false;
    bool ok = TakeWrites();
    while (m_writing > 0) {
      m_request.Writes().WaitForNext(kWriteWaitMilliseconds);
      ok = TakeWrites() && ok;
      if (!announced && m_writing > 0 &&
          std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(kWriteWaitMilliseconds)) {
        announced = true;
        LogWarning("Waiting for %d tiles to be written", m_writing);
      }
    }
    return ok;
  }

  const std::vector<TileIndex>& Missing() const { return m_missing; }
  // The level's tiles not proven: those of an earlier walk not taken again
  // yet, then this walk's.
  std::vector<TileIndex> Unproven() const {
    std::vector<TileIndex> tiles = m_unprovenBefore;
    tiles.insert(tiles.end(), m_unproven.begin(), m_unproven.end());
    return tiles;
  }
  // The first line that stopped the level (logged when it was kept).
  const std::string& StopLineKept() const { return m_stopLine; }
  std::size_t Written() const { return m_written; }

 private:
  // One cell, captured once the back buffer fits: kDone when the walk goes
  // on (the tile written, or an isolated failure noted as missing).
  LevelOutcome CaptureCell(int row, int column) {
    const auto cellStart = std::chrono::steady_clock::now();
    bool lastTry = false;
    for (;;) {
      BackBuffer buffer;
      if (!WaitForBackBuffer(m_request, m_record.height, &buffer)) return LevelOutcome::kCancelled;
      // Whatever changed the view meanwhile, each cell is one cell wide.
      m_cameraManager.SetViewSize(m_plan.cellSize);
      const ViewAxes axes = AxesOf(buffer);
      const MapPoint centre = CellCentre(m_plan, row, column);
      PixelStep step;
      const LevelOutcome reached = ReachViewFor(axes, row, column, centre, lastTry, &step);
      if (reached != LevelOutcome::kDone) return reached;
      CaptureOutcome outcome;
      PoseProof proof;
      proof.dx = step.dx;
      proof.dy = step.dy;
      proof.lastTry = lastTry;
      const LevelOutcome shown = ShowPose(row, column, centre, proof, &outcome);
      if (shown != LevelOutcome::kDone) return shown;
      if (outcome.status == CaptureStatus::kWrongSize) continue;
      if (outcome.status == CaptureStatus::kNotProven) {
        // Posed again once, from a new anchor that waits its whole bound;
        // then the tile is taken whatever the frames show, and named.
        m_haveView = false;
        lastTry = true;
        continue;
      }
      m_frames.perCell.push_back(outcome.frames);
      if (outcome.still) ++m_frames.still;
      if (outcome.status == CaptureStatus::kCopied || outcome.status == CaptureStatus::kWritten) {
        std::erase(m_unprovenBefore, TileIndex{row, column});
      }
      if (outcome.proven && m_request.Settings().settle.measureLag) {
        NoteLag(row, column, outcome);
        m_haveView = true;
        m_view = centre;
      } else {
        m_haveView = false;
        if (outcome.status == CaptureStatus::kCopied || outcome.status == CaptureStatus::kWritten) {
          m_unproven.push_back({row, column});
        }
      }
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - cellStart).count();
      m_progress.RecordCellSeconds(std::max(0.0, seconds - m_record.settleMs / 1000.0));
      if (outcome.status == CaptureStatus::kWritten) {
        ++m_written;
        return LevelOutcome::kDone;
      }
      if (outcome.status == CaptureStatus::kCopied) {
        ++m_writing;
        return LevelOutcome::kDone;
      }
      return NoteFailure(row, column, outcome.result) ? LevelOutcome::kDone : LevelOutcome::kStopped;
    }
  }

  // The frame's axes as the game draws the capture: the camera's right and
  // up over the ground, the cell's size across the frame's height.
  ViewAxes AxesOf(const BackBuffer& buffer) {
    const CameraState& camera = m_cameraManager.GetCamera();
    ViewAxes axes;
    axes.rightX = camera.transform[0][0];
    axes.rightZ = camera.transform[0][2];
    axes.upX = camera.transform[1][0];
    axes.upZ = camera.transform[1][2];
    const float side = m_plan.cellSize < 0.0f ? -m_plan.cellSize : m_plan.cellSize;
    axes.pixelsPerUnit = static_cast<float>(buffer.height) / side;
    axes.width = buffer.width;
    axes.height = buffer.height;
    return axes;
  }

  // Poses the camera so that the cell can be proven next: through an
  // approach or from an anchor when the last view proven is too far (or
  // there is none). The cell's step from the view it will be proven
  // against in `step`.
  LevelOutcome ReachViewFor(const ViewAxes& axes, int row, int column, MapPoint cell, bool wholeBound,
                            PixelStep* step) {
    PosePath path = PathToCell(axes, m_haveView && !wholeBound, m_view, cell);
    CaptureOutcome outcome;
    if (path.kind == PosePath::Kind::kApproach) {
      PoseProof proof;
      proof.kind = PoseKind::kApproach;
      proof.dx = path.toVia.dx;
      proof.dy = path.toVia.dy;
      const LevelOutcome shown = ShowPose(row, column, path.via, proof, &outcome);
      if (shown != LevelOutcome::kDone) return shown;
      if (outcome.status == CaptureStatus::kShown) {
        m_view = path.via;
        *step = path.toCell;
        return LevelOutcome::kDone;
      }
      // Not proven: start again from an anchor.
      m_haveView = false;
      path = PathToCell(axes, false, m_view, cell);
    }
    if (path.kind == PosePath::Kind::kAnchor && !m_looked) {
      // The capture samples from the run's first Present on: one of them
      // from before the anchor shows what the anchor's view must differ from.
      PoseProof look;
      look.kind = PoseKind::kLook;
      const CameraState& camera = m_cameraManager.GetCamera();
      const LevelOutcome shown =
          ShowPose(row, column, MapPoint{camera.transform[3][0], camera.transform[3][2]}, look, &outcome);
      if (shown != LevelOutcome::kDone) return shown;
      m_looked = true;
    }
    if (path.kind == PosePath::Kind::kAnchor) {
      PoseProof proof;
      proof.kind = PoseKind::kAnchor;
      proof.wholeBound = wholeBound;
      const LevelOutcome shown = ShowPose(row, column, path.via, proof, &outcome);
      if (shown != LevelOutcome::kDone) return shown;
      m_haveView = true;
      m_view = path.via;
    }
    *step = path.toCell;
    return LevelOutcome::kDone;
  }

  // Puts the camera at `at`, hands the pose over and waits for the capture
  // to end it (how, in `outcome`).
  LevelOutcome ShowPose(int row, int column, MapPoint at, const PoseProof& proof, CaptureOutcome* outcome) {
    CameraState& camera = m_cameraManager.GetCamera();
    camera.transform[3][0] = at.x;
    camera.transform[3][2] = at.z;
    const std::uint32_t pose = m_cameraManager.PublishPose();
    // The capture reads the pose once it claims it, and clears the
    // hand-over when it is done with it.
    m_capture.HandToCapture(row, column, pose, proof);
    const LevelOutcome waited = WaitForCapture(pose);
    m_progress.ClearWaitingForDisk();
    if (waited != LevelOutcome::kDone) return waited;
    *outcome = m_capture.LastCapture();
    if (outcome->status == CaptureStatus::kCancelled) return LevelOutcome::kCancelled;
    if (outcome->status == CaptureStatus::kLevelChanged) {
      KeepStop(StopWith("Stopped: " + LevelChangeText(m_capture.Level().levelName)));
      return LevelOutcome::kStopped;
    }
    return LevelOutcome::kDone;
  }

  // A cell proven: its render lag counted, and said when it rose.
  void NoteLag(int row, int column, const CaptureOutcome& outcome) {
    m_run.NoteLagSeen(outcome.largestLag);
    ++m_frames.changeSeen;
    // A frame either way is when the game took the pose against when it
    // gathered its frame; more is the game's lag itself rising.
    if (m_frames.changeSeen > 1 && outcome.lag > m_frames.largestLag + 1) {
      LogWarning("Render lag rose from %llu to %llu frames at cell %s",
                 static_cast<unsigned long long>(m_frames.largestLag), static_cast<unsigned long long>(outcome.lag),
                 TileName(row, column).c_str());
    }
    m_frames.largestLag = std::max(m_frames.largestLag, outcome.lag);
    if (outcome.lag >= static_cast<std::uint64_t>(m_settleFrames) && m_run.FirstLateView()) {
      LogWarning("%s", LateViewText(outcome.lag).c_str());
    }
  }

  // A tile that was not written: noted as missing, or false when the
  // failure stops the run (logged for the first such failure only).
  bool NoteFailure(int row, int column, const Result& result) {
    if (IsFatalWriteError(SystemErrorOf(result))) {
      if (!m_stopLogged) KeepStop(StopLine(result, m_folder + "\\" + TileFileName(row, column)));
      m_stopLogged = true;
      return false;
    }
    m_missing.push_back({row, column});
    return true;
  }

  // The results of the writes that ended since the last look; false when
  // one failed for good.
  bool TakeWrites() {
    m_results.clear();
    m_request.Writes().Take(&m_results);
    bool ok = true;
    for (const WriteResult& write : m_results) {
      --m_writing;
      if (write.result.Ok()) {
        ++m_written;
      } else {
        ok = NoteFailure(write.row, write.column, write.result) && ok;
      }
    }
    return ok && !m_stopLogged;
  }

  void KeepStop(const std::string& line) {
    if (m_stopLine.empty()) m_stopLine = line;
  }

  // Waits for the capture to finish with the cell handed over; says once
  // when the game has not taken the pose after a while, and when the tile
  // has found no room for a while (WatchTheDisk). Cancel and a level
  // change take back a cell the capture has not claimed. kDone when the
  // capture finished (LastCapture says how); kStopped (logged) when the
  // level changed.
  LevelOutcome WaitForCapture(std::uint32_t pose) {
    const auto start = std::chrono::steady_clock::now();
    bool announced = false;
    DiskWait disk;
    std::uint32_t timeout = kPoseWaitMilliseconds;
    while (m_capture.CapturePending()) {
      m_capture.WaitForCapture(timeout);
      if (!m_capture.CapturePending()) break;
      if (m_request.Cancelling() && m_capture.WithdrawCapture()) return LevelOutcome::kCancelled;
      if (!LevelUnchanged(m_capture) && m_capture.WithdrawCapture()) {
        KeepStop(StopWith("Stopped: " + LevelChangeText(m_capture.Level().levelName)));
        return LevelOutcome::kStopped;
      }
      if (!announced && m_cameraManager.TakenPose() < pose &&
          std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(kPoseWaitMilliseconds)) {
        announced = true;
        LogWarning("Waiting for the game to take the camera position (is the free camera on?)");
      }
      timeout = WatchTheDisk(&disk);
    }
    return LevelOutcome::kDone;
  }

  // A cell's wait for room in the capture: since when, and whether it was said.
  struct DiskWait {
    bool waiting = false;
    std::chrono::steady_clock::time_point since;
    bool said = false;
  };

  // While the cell's tile finds no room in the capture, says (in the log
  // once, in the panel while it lasts) how many tiles are still being
  // written, once the wait has lasted kDiskWaitMilliseconds; the time to
  // wait before looking again.
  std::uint32_t WatchTheDisk(DiskWait* disk) {
    if (!m_capture.WaitingForRoom()) {
      disk->waiting = false;
      m_progress.ClearWaitingForDisk();
      return kPoseWaitMilliseconds;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!disk->waiting) {
      disk->waiting = true;
      disk->since = now;
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - disk->since).count();
    if (waited < kDiskWaitMilliseconds) return static_cast<std::uint32_t>(kDiskWaitMilliseconds - waited);
    // The writes that ended meanwhile are counted out (a failure for good
    // stops the walk before its next cell, as always).
    TakeWrites();
    m_progress.SetWaitingForDisk(m_writing);
    if (!disk->said) {
      disk->said = true;
      LogWarning("%s", DiskWaitingLine(m_writing).c_str());
    }
    return kPoseWaitMilliseconds;
  }

  GenerationRequest& m_request;
  RequestProgress& m_progress;
  CellHandOver& m_capture;
  RequestRun& m_run;
  CameraManager& m_cameraManager;
  std::string m_folder;
  RunRecord m_record;
  GridPlan m_plan;
  std::vector<TileIndex> m_missing;
  std::size_t m_written = 0;
  int m_writing = 0;  // tiles copied whose write has not ended
  bool m_stopLogged = false;
  std::string m_stopLine;
  std::vector<WriteResult> m_results;
  FrameCounts m_frames;
  int m_settleFrames = kDefaultSettleFrames;
  // The last view proven (or anchored), where the next pose is proven from.
  bool m_haveView = false;
  MapPoint m_view{0.0f, 0.0f};
  // A frame of the level sampled before its first anchor (a look pose).
  bool m_looked = false;
  // Tiles written whose view could not be proven, in the order taken: by
  // an earlier walk of the folder (run.txt's) and by this one.
  std::vector<TileIndex> m_unprovenBefore;
  std::vector<TileIndex> m_unproven;
};

// Ends a level: the game's usual values, run.txt's last state and the line
// that says how it went.
LevelResult FinishLevel(LevelWalk& walk, LevelOutcome outcome, const GridPlan& plan, bool rewriteInfo) {
  // Only once every tile copied has reached the disk (or failed) does the
  // level say how it ended, and no .partial file is left behind.
  if (!walk.FinishWrites() && outcome == LevelOutcome::kDone) outcome = LevelOutcome::kStopped;
  game::SetPlayValues();
  if (outcome == LevelOutcome::kCancelled) {
    // Cancelled all the same; the line says why run.txt does not say so.
    walk.StopUnlessWritten(walk.WriteRunFile(RunState::kCancelled), walk.RunFilePath());
    LogInfo("Cancelled");
    return {outcome, ""};
  }
  if (outcome != LevelOutcome::kStopped &&
      ((rewriteInfo && !walk.StopUnlessWritten(walk.WriteInfoFile(), walk.InfoFilePath())) ||
       !walk.StopUnlessWritten(walk.WriteRunFile(RunState::kDone), walk.RunFilePath()))) {
    outcome = LevelOutcome::kStopped;
  }
  if (outcome == LevelOutcome::kStopped) {
    // The stop has had its one line; a run.txt left saying "running" is
    // resumed all the same, which a second line says.
    const Result written = walk.WriteRunFile(RunState::kStopped);
    if (!written.Ok()) LogWarning("run.txt still says \"running\"; Resume takes it up: %s", written.Text().c_str());
    return Stopped(walk.StopLineKept());
  }
  const std::vector<TileIndex> unproven = walk.Unproven();
  if (walk.Missing().empty() && unproven.empty()) {
    LogInfo("Done");
    return {LevelOutcome::kDone, ""};
  }
  if (walk.Missing().empty()) {
    // Written, but not every tile is known to show its cell: never a plain
    // "Done" on a guess.
    const std::string line =
        NotProvenText(static_cast<long long>(walk.Written()), static_cast<long long>(CellCount(plan)), unproven);
    LogWarning("%s", line.c_str());
    return {LevelOutcome::kDone, line};
  }
  const long long total = static_cast<long long>(CellCount(plan));
  LogError("%s", MissingTilesText(static_cast<long long>(walk.Written()), total, walk.Missing()).c_str());
  return {LevelOutcome::kIncomplete, ""};
}

}  // namespace

LevelResult GenerationRun(GenerationRequest& request, RequestRun& run, CameraManager* cameraManager, MapPoint corner1,
                          MapPoint corner2, float cellSize) {
  LogInfo("Begin generating");
  game::SetCaptureValues(cellSize);
  const GridPlan plan = Plan(corner1, corner2, cellSize);
  request.Progress().BeginCells(0);

  const auto giveUp = [](const std::string& line) {
    game::SetPlayValues();
    return Stopped(line);
  };
  // The plan has said why it cannot be used.
  if (!IsPlanUsable(plan)) return giveUp("");
  if (cameraManager == nullptr) return giveUp(StopWith("No free camera: nothing generated"));
  std::string levelName;
  if (!LevelShortName(&levelName)) return giveUp(StopWith("No level loaded: nothing generated"));
  // Every tile of the request has the side of the back buffer its first
  // level started with.
  BackBuffer buffer;
  if (!WaitForBackBuffer(request, run.tileSide, &buffer)) {
    game::SetPlayValues();
    LogInfo("Cancelled");
    return {LevelOutcome::kCancelled, ""};
  }
  if (run.tileSide == 0) run.tileSide = buffer.height;

  const std::string levelFolder = LevelFolderPath(levelName);
  const Result levelMade = MakeLevelFolder(levelFolder);
  if (!levelMade.Ok()) return giveUp(StopWith(FolderFailureLine(levelFolder, levelMade)));
  std::string mapFolder;
  const Result mapMade = CreateMapFolder(levelFolder, run.TakeFolderToReuse(), &mapFolder);
  if (!mapMade.Ok()) return giveUp(StopWith(FolderFailureLine(mapFolder, mapMade)));

  RunRecord record;
  record.requestId = run.requestId;
  record.level = request.Progress().LevelIndex();
  record.levels = request.Progress().LevelCount() > 0 ? request.Progress().LevelCount() : 1;
  record.corner1 = corner1;
  record.corner2 = corner2;
  record.cellSize = cellSize;
  record.cells = plan.gridAmount > 0.0f ? static_cast<int>(plan.gridAmount) : 0;
  record.firstCell = plan.startCell;
  record.width = buffer.width;
  record.height = run.tileSide;
  const SettleSettings settle = ClampSettle(request.Settings().settle);
  record.settleFrames = settle.frames;
  record.settleMs = settle.milliseconds;
  record.untilStill = settle.untilStill;
  record.levelName = KeptLevelName(levelName);
  LevelWalk walk(request, run, *cameraManager, mapFolder, record, plan);
  // run.txt first: a folder with tiles always says how they were planned.
  if (!walk.StopUnlessWritten(walk.WriteRunFile(RunState::kRunning), walk.RunFilePath()) ||
      !walk.StopUnlessWritten(walk.WriteInfoFile(), walk.InfoFilePath())) {
    return FinishLevel(walk, LevelOutcome::kStopped, plan, false);
  }
  return FinishLevel(walk, walk.Walk({}), plan, false);
}

LevelResult ResumeRun(GenerationRequest& request, RequestRun& run, CameraManager* cameraManager,
                      const std::string& mapFolder, const RunRecord& record) {
  LogInfo("Resuming \"%s\"", mapFolder.c_str());
  if (cameraManager == nullptr) return Stopped(StopWith("No free camera: nothing generated"));
  std::string why;
  if (!CheckResumable(mapFolder, record, &why)) {
    return Stopped(StopWith("\"" + mapFolder + "\" cannot be resumed: " + why));
  }
  // A folder knows its level; one written before it did is the loaded one's.
  std::string loaded;
  if (!LevelShortName(&loaded)) return Stopped(StopWith("No level loaded: nothing generated"));
  loaded = KeptLevelName(loaded);
  RunRecord own = record;
  if (own.levelName.empty()) own.levelName = loaded;
  if (own.levelName != loaded) {
    return Stopped(StopWith("\"" + mapFolder + "\" was captured in " + own.levelName + ", not in " + loaded));
  }
  game::SetCaptureValues(record.cellSize);
  // The plan exactly as run.txt recorded it.
  GridPlan plan = PlanQuietly(record.corner1, record.corner2, record.cellSize);
  plan.gridAmount = static_cast<float>(record.cells);
  plan.startCell = record.firstCell;
  run.tileSide = record.height;

  std::vector<std::string> names;
  // A folder that cannot be listed would look empty: every tile in it would
  // be captured again. The level stops instead, with the cause.
  const Result listed = g_platform.listFolder(mapFolder.c_str(), &names);
  if (!listed.Ok()) {
    game::SetPlayValues();
    return Stopped(StopWith("Stopped: \"" + mapFolder + "\" cannot be listed: " + listed.Text()));
  }
  // A .partial file is a tile (or file) whose writing was cut short.
  // A tile counts as written only when it is whole: a file of the right
  // name cut short (a power cut before the rename reached the disk) or of
  // another side is captured again.
  std::vector<std::string> kept;
  int damaged = 0;
  for (const std::string& name : names) {
    int row = 0, column = 0;
    const std::string path = mapFolder + "\\" + name;
    if (HasPartialSuffix(name)) {
      const Result removed = g_platform.removeFile(path.c_str());
      if (!removed.Ok())
        LogWarning("A file cut short stays; a write of its tile makes it again: %s", removed.Text().c_str());
    } else if (ParseTileFileName(name, &row, &column) && !TileWritten(path, record.height, &why)) {
      const Result removed = g_platform.removeFile(path.c_str());
      if (!removed.Ok()) LogWarning("A tile not whole stays until it is captured over: %s", removed.Text().c_str());
      ++damaged;
    } else {
      kept.push_back(name);
    }
  }
  if (damaged > 0) LogWarning("%d tiles cut short or of another size are captured again", damaged);
  const std::vector<TileIndex> missing = MissingTiles(record.cells, kept);
  std::set<TileIndex> present;
  for (int row = 0; row < record.cells; ++row) {
    for (int column = 0; column < record.cells; ++column) present.insert({row, column});
  }
  for (const TileIndex& tile : missing) present.erase(tile);
  // Tiles written whose view was not proven are taken again.
  for (const TileIndex& tile : record.unproven) present.erase(tile);

  LevelWalk walk(request, run, *cameraManager, mapFolder, own, plan);
  if (!walk.StopUnlessWritten(walk.WriteRunFile(RunState::kRunning), walk.RunFilePath())) {
    return FinishLevel(walk, LevelOutcome::kStopped, plan, false);
  }
  return FinishLevel(walk, walk.Walk(present), plan, true);
}
