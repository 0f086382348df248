#include "app/application.h"

#include "base/log.h"
#include "base/number_text.h"
#include "base/platform.h"
#include "camera/camera_manager.h"
#include "capture_files/capture_files.h"
#include "game/game_build.h"
#include "generation/capture_pace.h"
#include "generation/grid_plan.h"
#include "generation/level_name.h"
#include "generation/request_id.h"
#include "generation/whole_file.h"
#include "vantorel_version.h"

namespace {
// How often the game is asked whether its renderer is there yet.
constexpr std::uint32_t kGamePollMilliseconds = 100;
constexpr std::uint32_t kNotTheGameMilliseconds = 30000;
}  // namespace

void Application::Run(void* module) {
  if (!Start(module)) return;
  for (;;) Tick();
}

bool Application::Start(void* module) {
  m_module = module;
  g_platform.openConsole();
  // First, whatever follows: a report that quotes the log names the build.
  LogInfo("Vantorel %s", VANTOREL_VERSION);

  if (!g_platform.claimInstance()) {
    LogWarning("Already running in this game: this copy stays idle");
    return false;
  }

  // Loaded at process start or at a menu, the game may have no renderer yet:
  // wait quietly, touching nothing of the game and reading no key.
  if (m_steps.gameReady != nullptr && !m_steps.gameReady()) {
    LogInfo("Waiting for the game's renderer");
    // Loaded into another program, this wait never ends: say so once, so the
    // user does not wait for ever on a line that looks like progress.
    std::uint32_t waited = 0;
    do {
      g_platform.sleepMilliseconds(kGamePollMilliseconds);
      if (waited < kNotTheGameMilliseconds) {
        waited += kGamePollMilliseconds;
        if (waited >= kNotTheGameMilliseconds) {
          LogWarning(
              "Still waiting for the game's renderer after %u s: this program may not be the game "
              "(Vantorel does nothing until a Direct3D 11 renderer of the game is there)",
              static_cast<unsigned>(kNotTheGameMilliseconds / 1000));
        }
      }
    } while (!m_steps.gameReady());
  }
  if (m_steps.checkBuild != nullptr && !m_steps.checkBuild()) return false;

  const Result com = g_platform.initializeCom();
  if (!com.Ok()) LogWarning("CoInitialize failed. %s", com.Text().c_str());

  // An existing folder is fine; any other failure is the run's to report,
  // when it makes the level's folder inside.
  const Result root = g_platform.createDirectory(kCaptureRootFolder);
  if (!root.Ok() && SystemErrorOf(root) != kErrorAlreadyExists) {
    LogWarning("No capture folder: requests stop until it can be made. %s", root.Text().c_str());
  }

  if (m_steps.startComponents != nullptr) m_steps.startComponents(*this);

  m_settings.cellSize = kDefaultCellSize;
  m_settings.levelCount = kDefaultLevelCount;
  FollowLevel();
  return true;
}

void Application::FollowLevel() {
  if (m_steps.currentLevel == nullptr) return;
  std::string name;
  const std::uint32_t level = m_steps.currentLevel(&name);
  if (level == 0) {
    // Gone: whatever comes next is a new level, even at the same address.
    if (m_level != 0) m_resumeOfferStale = true;
    m_level = 0;
    return;
  }
  if (level == m_level && name == m_levelName) return;
  m_level = level;
  m_levelName = name;
  // "Resume" offers the new level's own unfinished folder, at once.
  m_resumeOfferStale = true;
  if (m_steps.applyCaptureSettings != nullptr) m_steps.applyCaptureSettings();
  LogInfo("Capture settings applied to %s", name.c_str());
}

void Application::Tick() {
  if (m_keys.Down(kFreeCameraKey)) {
    if (m_steps.toggleFreeCamera != nullptr) m_steps.toggleFreeCamera(*this);
    // Holding F1 toggles once: the whole pass waits for the release. Polled
    // often, so a new press soon after the release is not taken for the same hold.
    while (g_platform.keyDown(kFreeCameraKey)) g_platform.sleepMilliseconds(kReleasePollMilliseconds);
  }

  MapPoint corner1;
  MapPoint corner2;
  if (m_request.Start(&corner1, &corner2)) {
    // Each level sets the view to its cells; however the request ends, the
    // view the user had comes back.
    float viewBefore = 0.0f;
    const bool hadView = game::ViewOrthoSize(&viewBefore);
    if (m_request.IsResume()) {
      RunResume();
    } else {
      RunRequest(corner1, corner2);
    }
    // Through the camera manager, which publishes it: the panel must not show
    // the last level's size meanwhile and ask for a step from it.
    if (hadView && m_cameraManager != nullptr) {
      m_cameraManager->SetViewSize(viewBefore);
    } else if (hadView) {
      game::SetViewOrthoSize(viewBefore);
    }
    m_request.Finish();
    m_resumeOfferStale = true;
  }
  KeepResumeOfferFresh();

  if (m_steps.moveFreeCamera != nullptr) m_steps.moveFreeCamera(*this);
  FollowLevel();

  g_platform.sleepMilliseconds(1);
}

void Application::RunRequest(MapPoint corner1, MapPoint corner2) {
  // The request's own values, copied when it was submitted.
  const RequestSettings& settings = m_request.Settings();
  m_run.BeginRequest(NewRequestId());
  // A back buffer resized since the check changes what was agreed to: the
  // request is checked again, and one that would now ask or refuse stops.
  RequestInput now = InputFor(settings);
  if (settings.checkedHeight != 0 && (now.width != settings.checkedWidth || now.height != settings.checkedHeight)) {
    DescribeOutput(&now);
    const RequestCheck check = CheckRequest(now, false);
    if (check.verdict != RequestVerdict::kAccept) {
      LogCheck(check);
      const std::string line = "Stopped: the back buffer is " + std::to_string(now.width) + " x " +
                               std::to_string(now.height) + " now, not the " + std::to_string(settings.checkedWidth) +
                               " x " + std::to_string(settings.checkedHeight) +
                               " the request was checked at: press \"Generate minimap\" again";
      LogError("%s", line.c_str());
      m_request.Progress().SetStopCause(line);
      return;
    }
  }
  const RequestCost cost = EstimateCost(InputFor(settings));
  m_request.Progress().SetRequestCells(cost.cells);
  LogInfo("%s", CostText(cost).c_str());
  RunLevels(0, settings.cellSize, corner1, corner2, settings.levelCount);
}

void Application::RunLevels(int firstLevel, float cellSize, MapPoint corner1, MapPoint corner2, int levels) {
  for (int level = firstLevel; level < levels; ++level) {
    if (m_request.Cancelling()) break;
    m_request.Progress().BeginLevel(level, levels);
    if (m_steps.generateLevel == nullptr) continue;
    // A cancelled or stopped level ends the whole request.
    if (!GoesOn(m_steps.generateLevel(*this, corner1, corner2, cellSize))) break;
    cellSize = cellSize / 2.0f;
  }
}

bool Application::GoesOn(const LevelResult& result) {
  if (result.outcome == LevelOutcome::kStopped) {
    m_request.Progress().SetStopCause(result.stopLine);
    return false;
  }
  return result.outcome != LevelOutcome::kCancelled;
}

void Application::RunResume() {
  // What the user pressed "Resume" for, checked again against the folders:
  // anything else found now is refused, not resumed in its place.
  const ResumeTarget& chosen = m_request.ResumeChosen();
  std::string levelFolder;
  ResumeChoice choice;
  const bool found = FindResumeChoice(&levelFolder, &choice) && choice.kind != ResumeKind::kNothing;
  const std::string folderNow = found ? MapFolderPath(levelFolder, choice.number) : "";
  if (!found || folderNow != chosen.folder || (choice.kind == ResumeKind::kNextLevels) != chosen.nextLevelsOnly ||
      choice.record.requestId != chosen.requestId || choice.record.level != chosen.level) {
    const auto what = [](const std::string& folder, bool nextLevelsOnly) {
      return nextLevelsOnly ? "the levels after " + folder : folder;
    };
    const std::string now = found ? what(folderNow, choice.kind == ResumeKind::kNextLevels) : "nothing";
    const std::string line = "Not resumed: \"Resume\" now offers " + now + ", not " +
                             what(chosen.folder, chosen.nextLevelsOnly) + " as shown";
    LogError("%s", line.c_str());
    m_request.Progress().SetStopCause(line);
    return;
  }
  if (!choice.refusal.empty()) {
    const std::string line = folderNow + " cannot be resumed: " + choice.refusal;
    LogError("%s", line.c_str());
    m_request.Progress().SetStopCause(line);
    return;
  }
  const RunRecord& record = choice.record;
  m_run.BeginRequest(record.requestId);
  m_run.tileSide = record.height;
  // The rest of the request, settled as its run.txt says: the same cells the
  // offer's time left counted (the folder's tiles found written are
  // counted done as the level skips them).
  const RequestSettings rest = ResumeRest(record, choice.kind == ResumeKind::kNextLevels);
  m_request.Progress().SetRequestCells(EstimateCost(InputFor(rest)).cells);
  if (choice.kind == ResumeKind::kFolder) {
    m_request.Progress().BeginLevel(record.level, record.levels);
    const std::string folder = MapFolderPath(levelFolder, choice.number);
    if (m_steps.resumeLevel != nullptr && !GoesOn(m_steps.resumeLevel(*this, folder, record))) return;
    // Its later levels were captured after it: nothing more to do.
    if (choice.laterLevelsKept) return;
  } else {
    LogInfo("Resuming the levels after \"%s\"", MapFolderPath(levelFolder, choice.number).c_str());
    if (choice.reuseNumber != 0) m_run.folderToReuse = MapFolderPath(levelFolder, choice.reuseNumber);
  }
  RunLevels(record.level + 1, record.cellSize / 2.0f, record.corner1, record.corner2, record.levels);
  m_run.folderToReuse.clear();
}

SettleSettings Application::PanelSettle() const {
  SettleSettings settle;
  settle.frames = m_settings.settleFrames;
  settle.milliseconds = m_settings.settleMilliseconds;
  settle.untilStill = m_settings.untilStill;
  settle.measureLag = RenderLagMeasured();
  return ClampSettle(settle);
}

RequestSettings Application::PanelRequest(MapPoint corner1, MapPoint corner2) const {
  RequestSettings settings;
  settings.corner1 = corner1;
  settings.corner2 = corner2;
  settings.cellSize = m_settings.cellSize;
  settings.levelCount = m_settings.levelCount;
  settings.settle = PanelSettle();
  const game::Address renderer = game::Renderer();
  if (renderer != 0) {
    settings.checkedWidth = game::ScreenWidth(renderer);
    settings.checkedHeight = game::ScreenHeight(renderer);
  }
  return settings;
}

RequestInput Application::InputFor(const RequestSettings& settings) const {
  RequestInput input;
  input.corner1 = settings.corner1;
  input.corner2 = settings.corner2;
  input.cellSize = settings.cellSize;
  input.levelCount = settings.levelCount;
  const game::Address renderer = game::Renderer();
  if (renderer != 0) {
    input.width = game::ScreenWidth(renderer);
    input.height = game::ScreenHeight(renderer);
  }
  if (m_steps.backBufferFormat != nullptr) input.format = m_steps.backBufferFormat();
  input.secondsPerCell = SecondsPerCell(settings.settle, m_request.Progress().SecondsBeyondSettle());
  return input;
}

RequestInput Application::DescribeRequest(MapPoint corner1, MapPoint corner2) const {
  return InputFor(PanelRequest(corner1, corner2));
}

void Application::DescribeOutput(RequestInput* input) const {
  // The tiles go under Vantorel, which may be another drive or mount than
  // the game's folder: the level's own folder when it exists, else the root.
  std::string levelName;
  std::uint64_t freeBytes = kUnknownFreeBytes;
  if (m_steps.currentLevel != nullptr && m_steps.currentLevel(&levelName) != 0) {
    freeBytes = g_platform.freeDiskBytes(LevelFolderPath(levelName).c_str());
  }
  if (freeBytes == kUnknownFreeBytes) freeBytes = g_platform.freeDiskBytes(kCaptureRootFolder);
  input->freeBytes = freeBytes;
}

void Application::LogCheck(const RequestCheck& check) {
  if (check.verdict == RequestVerdict::kRefuse) {
    LogError("%s", PlainSpaces(check.message).c_str());
  } else if (check.verdict == RequestVerdict::kConfirm) {
    LogWarning("%s", PlainSpaces(check.message).c_str());
  }
}

RequestSettings ResumeSettings(const RunRecord& record) {
  RequestSettings settings;
  settings.corner1 = record.corner1;
  settings.corner2 = record.corner2;
  settings.cellSize = record.cellSize;
  settings.levelCount = record.levels;
  settings.settle = SettleOf(record);
  return settings;
}

RequestSettings ResumeRest(const RunRecord& record, bool nextLevelsOnly) {
  RequestSettings rest = ResumeSettings(record);
  rest.cellSize = nextLevelsOnly ? record.cellSize / 2.0f : record.cellSize;
  rest.levelCount = record.levels - record.level - (nextLevelsOnly ? 1 : 0);
  return rest;
}

RequestCheck Application::CheckAndRequestGeneration(MapPoint corner1, MapPoint corner2, bool confirmed) {
  RequestInput input = DescribeRequest(corner1, corner2);
  DescribeOutput(&input);
  RequestCheck check = CheckRequest(input, confirmed);
  if (m_request.State() != RequestState::kIdle) {
    // Still logged like any press; the running request keeps its values.
    RequestGeneration(corner1, corner2);
    return check;
  }
  LogCheck(check);
  if (check.verdict == RequestVerdict::kAccept) RequestGeneration(corner1, corner2);
  return check;
}

void Application::RequestGeneration(MapPoint corner1, MapPoint corner2) {
  LogInfo("Requested to start generating minimap");
  m_request.Submit(PanelRequest(corner1, corner2));
}

ResumeOfferState Application::ResumeOffer() const {
  OfferLock lock(m_resumeLock);
  ResumeOfferState offer;
  offer.folder = m_resumeFolder;
  offer.tilesWritten = m_resumeTilesWritten;
  offer.tilesTotal = m_resumeNextLevelsOnly ? 0 : static_cast<long long>(m_resumeRecord.cells) * m_resumeRecord.cells;
  offer.refusal = m_resumeRefusal;
  return offer;
}

RequestInput Application::DescribeResume() const {
  RunRecord record;
  long long written = 0;
  bool nextLevelsOnly = false;
  {
    OfferLock lock(m_resumeLock);
    record = m_resumeRecord;
    written = m_resumeTilesWritten;
    nextLevelsOnly = m_resumeNextLevelsOnly;
  }
  // This level's remaining cells and every later level's, at the tile side
  // the request started with.
  RequestInput input = InputFor(ResumeRest(record, nextLevelsOnly));
  input.cellsDone = static_cast<double>(written);
  input.height = record.height;
  return input;
}

RequestCheck Application::RequestResume(bool confirmed) {
  std::string folder;
  std::string refusal;
  RunRecord record;
  bool nextLevelsOnly = false;
  {
    OfferLock lock(m_resumeLock);
    folder = m_resumeFolder;
    refusal = m_resumeRefusal;
    record = m_resumeRecord;
    nextLevelsOnly = m_resumeNextLevelsOnly;
  }
  RequestCheck check;
  const game::Address renderer = game::Renderer();
  const std::uint32_t width = renderer != 0 ? game::ScreenWidth(renderer) : 0;
  const std::uint32_t height = renderer != 0 ? game::ScreenHeight(renderer) : 0;
  if (folder.empty()) {
    check.message = "Nothing to resume";
  } else if (!refusal.empty()) {
    check.message = folder + " cannot be resumed: " + refusal;
  } else if (!BackBufferFitsTiles(record.height, width, height)) {
    check.message = "Resume needs " + BackBufferNeeded(record.height, width, height);
  } else if (m_request.State() != RequestState::kIdle) {
    check.message = "A request is running";
  } else {
    RequestInput input = DescribeResume();
    DescribeOutput(&input);
    // The area, cell size and tile side were checked when it first started.
    check = CheckRequest(input, confirmed);
  }
  LogCheck(check);
  if (check.verdict != RequestVerdict::kAccept) return check;
  ResumeTarget target;
  target.folder = folder;
  target.nextLevelsOnly = nextLevelsOnly;
  target.requestId = record.requestId;
  target.level = record.level;
  if (!m_request.SubmitResume(target, ResumeSettings(record))) {
    check.verdict = RequestVerdict::kRefuse;
    check.message = "A request is running";
    LogCheck(check);
  }
  return check;
}

void Application::RefreshResumeOffer() {
  std::string levelFolder;
  ResumeChoice choice;
  std::string folder;
  long long written = 0;
  if (FindResumeChoice(&levelFolder, &choice) && choice.kind != ResumeKind::kNothing) {
    folder = MapFolderPath(levelFolder, choice.number);
    // A refused folder's run.txt is not trusted to size anything.
    if (choice.kind == ResumeKind::kFolder && choice.refusal.empty()) {
      // How far the folder got, for the panel.
      std::vector<std::string> names;
      const Result listed = g_platform.listFolder(folder.c_str(), &names);
      const long long cells = static_cast<long long>(choice.record.cells) * choice.record.cells;
      // A folder that cannot be listed shows no tile written; its Resume
      // lists it again and stops with the cause.
      written = listed.Ok() ? cells - static_cast<long long>(MissingTiles(choice.record.cells, names).size()) : 0;
    }
  }
  const std::string refusal = folder.empty() ? "" : choice.refusal;
  // The panel shows it; the log says it once, when it first appears: why it
  // cannot be resumed, or the tiles of a finished folder that are not whole.
  std::string said;
  if (!refusal.empty()) {
    said = folder + " cannot be resumed: " + refusal;
  } else if (choice.kind == ResumeKind::kFolder && choice.damagedTiles > 0) {
    const long long tiles = static_cast<long long>(choice.record.cells) * choice.record.cells;
    said =
        folder + " (" + std::to_string(tiles - choice.damagedTiles) + " of " + std::to_string(tiles) + " tiles whole)";
  } else if (choice.kind == ResumeKind::kFolder && choice.unprovenTiles > 0) {
    said = folder + " (" + std::to_string(choice.unprovenTiles) + " tiles not proven to show their cell)";
  }
  if (!said.empty() && said != m_refusalLogged) LogWarning("Unfinished: %s", said.c_str());
  m_refusalLogged = said;
  OfferLock lock(m_resumeLock);
  m_resumeFolder = folder;
  m_resumeRefusal = refusal;
  m_resumeRecord = choice.record;
  m_resumeTilesWritten = written;
  m_resumeNextLevelsOnly = choice.kind == ResumeKind::kNextLevels;
}

void Application::KeepResumeOfferFresh() {
  const bool shown = m_steps.panelShown != nullptr && m_steps.panelShown(*this);
  const auto now = std::chrono::steady_clock::now();
  if (shown && (!m_panelWasShown || m_resumeOfferStale || now - m_lastResumeScan >= kResumeScanInterval)) {
    m_lastResumeScan = now;
    m_resumeOfferStale = false;
    RefreshResumeOffer();
  }
  m_panelWasShown = shown;
}
