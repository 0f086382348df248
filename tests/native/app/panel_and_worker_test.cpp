// The panel and the worker at once, each on a thread of its own as in the
// game: the render thread draws the panel every frame (its camera fields
// clicked meanwhile) and plays the game's Presents, the worker runs a
// request, its Cancel and its Resume, and the game's camera thread takes
// each pose. Under ThreadSanitizer this shows that the two meet only through
// their named hand-overs.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "app/application.h"
#include "base/log.h"
#include "base/platform.h"
#include "camera/camera_manager.h"
#include "game/game_build.h"
#include "generation/capture_pace.h"
#include "generation/generation_run.h"
#include "generation/level_check.h"
#include "generation/level_name.h"
#include "overlay/dx11_handler.h"
#include "overlay/headless_imgui.h"
#include "overlay/overlay.h"
#include "support/fake_game.h"
#include "support/scoped_platform.h"
#include "support/temp_folder.h"

namespace {

using game::Address;

OverlayBackend HeadlessBackend() {
  OverlayBackend backend;
  backend.init = [](void*) {
    Dx11Handler::ConfigureImGui(nullptr);
    return Result();
  };
  backend.newFrame = [] {
    ImGui::NewFrame();
    return true;
  };
  return backend;
}

// The log of all three threads in one file (stdio locks each write).
class SharedLog {
 public:
  SharedLog() : m_previous(g_logSink), m_file(std::tmpfile()) {
    g_logSink.stream = m_file;
    g_logSink.setColour = nullptr;
  }
  ~SharedLog() {
    g_logSink = m_previous;
    std::fclose(m_file);
  }
  std::string Text() const {
    std::fflush(m_file);
    std::rewind(m_file);
    std::string text;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, m_file)) > 0) text.append(buffer, got);
    std::fseek(m_file, 0, SEEK_END);
    return text;
  }

 private:
  LogSink m_previous;
  std::FILE* m_file;
};

class PanelAndWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_savedBackend = g_overlayBackend;
    m_game.StopCountingCalls();
    m_level = m_game.LoadLevel("Levels/Sample/Sample", "SampleShort");
    m_view = m_game.AddView(800, 600);
    m_game.Set<float>(m_view.viewSettings + game::offset::ViewSettingsOrthoSize, 500.0f);
    // No frames are sampled here: the poses are trusted to show, as the
    // developers' switch does, and the hand-overs are what is tested.
    setenv("VANTOREL_MEASURE_RENDER_LAG", "off", 1);
    // The worker's waits are short real ones: the render thread is real too.
    g_platform.sleepMilliseconds = [](std::uint32_t) { std::this_thread::sleep_for(std::chrono::microseconds(200)); };

    m_cameraManager = std::make_unique<CameraManager>();
    m_app.m_cameraManager = m_cameraManager.get();
    // The free camera on (the patch site holds the game's own bytes), so the
    // game's camera thread takes each pose.
    std::memcpy(game::ToPointer(game::address::FreeCameraPatchSite), game::value::kFreeCameraOffBytes, 4);
    m_cameraManager->ToggleFreeCamera();
    m_app.m_steps.generateLevel = [](Application& app, MapPoint corner1, MapPoint corner2, float cellSize) {
      return GenerationRun(app.GetRequest(), app.GetRun(), app.GetCameraManager(), corner1, corner2, cellSize);
    };
    m_app.m_steps.resumeLevel = [](Application& app, const std::string& folder, const RunRecord& record) {
      return ResumeRun(app.GetRequest(), app.GetRun(), app.GetCameraManager(), folder, record);
    };
    m_app.m_steps.moveFreeCamera = [](Application& app) { app.GetCameraManager()->UpdateMovement(); };
    m_app.m_steps.panelShown = [](Application&) { return true; };
    m_app.m_steps.currentLevel = [](std::string* name) -> std::uint32_t {
      const Address level = game::LevelObject();
      return level != 0 && LevelShortName(name) ? level : 0;
    };
    *m_app.GetCellSize() = 40.0f;
    *m_app.GetLevelCount() = 1;

    g_overlayBackend = HeadlessBackend();
    PanelContext context;
    context.cameraManager = m_cameraManager.get();
    context.settings = &m_app.GetSettings();
    context.request = &m_app.GetRequest();
    m_overlay.Init(context);
    m_overlay.ToggleVisible();
  }
  void TearDown() override {
    g_overlayBackend = m_savedBackend;
    unsetenv("VANTOREL_MEASURE_RENDER_LAG");
  }

  ImGuiWindow* Panel() { return ImGui::FindWindowByName("Vantorel"); }
  ImGuiID StepButton(const char* label, const char* button) {
    return ImHashStr(button, 0, ImHashStr(label, 0, Panel()->ID));
  }

  // Where the camera fields' step buttons are, found by hovering over the
  // top of the panel (before any other thread runs).
  void FindButtons() {
    Frame();
    const ImRect window = Panel()->Rect();
    for (float y = window.Min.y + 1.0f; y < window.Min.y + 120.0f; y += 3.0f) {
      for (float x = window.Min.x + 1.0f; x < window.Max.x; x += 3.0f) {
        ImGui::GetIO().MousePos = ImVec2(x, y);
        Frame();
        if (GImGui->HoveredId != 0) m_places.try_emplace(GImGui->HoveredId, ImVec2(x, y));
      }
    }
    ImGui::GetIO().MousePos = ImVec2(-1000.0f, -1000.0f);
  }

  // One frame of the game on the render thread: its Present (the capture
  // takes what the fence gives, with no file behind it) and the panel.
  // Between requests the Present step is left out: its loads of the pose the
  // game took would order every earlier access of the worker before the
  // panel's next one, and hide a race from ThreadSanitizer.
  void Frame() {
    GenerationRequest& request = m_app.GetRequest();
    m_now += 16.0;
    const PresentStep step = request.State() == RequestState::kIdle
                                 ? PresentStep::kWait
                                 : request.Capture().TakePresent(m_now, m_cameraManager->TakenPose(), &LevelUnchanged);
    if (step == PresentStep::kCapture) {
      request.Capture().CaptureFinished();
    } else if (step != PresentStep::kWait) {
      CaptureOutcome ended;
      ended.status = step == PresentStep::kLevelChanged ? CaptureStatus::kLevelChanged
                     : step == PresentStep::kCancelled  ? CaptureStatus::kCancelled
                     : step == PresentStep::kShown      ? CaptureStatus::kShown
                                                        : CaptureStatus::kNotProven;
      request.Capture().CaptureFinished(ended);
    }
    m_overlay.DrawControlPanel();
    ++m_frames;
  }

  void Click(ImGuiID id) {
    const auto place = m_places.find(id);
    ASSERT_NE(place, m_places.end()) << "no widget with ID " << id;
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = place->second;
    Frame();
    io.MouseDown[0] = true;
    Frame();
    io.MouseDown[0] = false;
    Frame();
  }

  // Frames, with the camera fields and the view's size clicked in turn,
  // until `done` holds. False, with the log, when it did not come.
  template <typename Done>
  bool FramesUntil(Done done, const SharedLog& log) {
    const char* const fields[] = {"Camera Speed", "Camera Height", "OrthoView Size"};
    for (int frame = 0; frame < 20000 && !done(); ++frame) Click(StepButton(fields[frame % 3], "+"));
    EXPECT_TRUE(done()) << "not after 20000 frames; the log:\n" << log.Text();
    return done();
  }

  TempFolder m_folder;
  FakeGame m_game;
  FakeGame::Level m_level;
  FakeGame::View m_view{};
  OverlayBackend m_savedBackend;
  HeadlessImGui m_gui{1280.0f, 720.0f};
  Application m_app;
  std::unique_ptr<CameraManager> m_cameraManager;
  Overlay m_overlay;
  std::map<ImGuiID, ImVec2> m_places;
  double m_now = 0.0;
  int m_frames = 0;
  ScopedPlatform m_platform;
};

TEST_F(PanelAndWorkerTest, ThePanelAndTheWorkerMeetOnlyThroughTheirHandOvers) {
  std::filesystem::create_directory("Vantorel");
  FindButtons();
  SharedLog log;
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (!stop.load()) m_app.Tick();
  });
  std::thread camera([&] {
    float matrix[16];
    while (!stop.load()) {
      m_cameraManager->WriteTransform(matrix);
      std::this_thread::yield();
    }
  });
  GenerationRequest& request = m_app.GetRequest();

  // The camera fields edited while the worker moves the camera between
  // requests, then a 3 x 3 request, cancelled once two of its cells are
  // behind it.
  const auto play = [&] {
    const int idleUntil = m_frames + 600;
    FramesUntil([&] { return m_frames >= idleUntil; }, log);
    EXPECT_EQ(m_app.CheckAndRequestGeneration({0.0f, 0.0f}, {120.0f, 120.0f}, false).verdict, RequestVerdict::kAccept);
    if (!FramesUntil([&] { return request.State() == RequestState::kRunning && request.Progress().CellsDone() >= 2; },
                     log)) {
      return;
    }
    request.Cancel();
    if (!FramesUntil([&] { return request.State() == RequestState::kIdle; }, log)) return;
    // The worker finds the cancelled folder while the panel is shown; Resume
    // finishes it.
    if (!FramesUntil([&] { return !m_app.ResumeOffer().folder.empty(); }, log)) return;
    EXPECT_EQ(m_app.RequestResume(false).verdict, RequestVerdict::kAccept) << log.Text();
    if (!FramesUntil([&] { return request.State() != RequestState::kRequested; }, log)) return;
    if (!FramesUntil([&] { return request.State() == RequestState::kIdle; }, log)) return;
    const int afterwards = m_frames + 600;
    FramesUntil([&] { return m_frames >= afterwards; }, log);
  };
  play();
  // A request still running is let go, so the threads can end.
  request.Cancel();
  stop.store(true);
  worker.join();
  camera.join();
  const std::string text = log.Text();
  EXPECT_NE(text.find("Cancelled"), std::string::npos) << text;
  EXPECT_NE(text.find("Done"), std::string::npos) << text;
  EXPECT_EQ(TempFolder::ReadFile("Vantorel/Sample/map1/run.txt").find("state=done") != std::string::npos, true);
  // The clicks reached the camera through its wanted values, not around them:
  // the height asked for is the one the worker flies at.
  EXPECT_GT(m_cameraManager->WantedSpeed(), kDefaultCameraSpeed);
  m_cameraManager->UpdateMovement();
  EXPECT_EQ(m_cameraManager->GetCamera().transform[3][1], m_cameraManager->ShownHeight());
  // The view's size too: the worker wrote what the panel asked for between
  // the requests, and each request gave the view back afterwards.
  const float viewSize = m_game.Get<float>(m_view.viewSettings + game::offset::ViewSettingsOrthoSize);
  EXPECT_GT(viewSize, 500.0f);
  float shown = 0.0f;
  EXPECT_TRUE(m_cameraManager->ShownViewSize(&shown));
  EXPECT_EQ(shown, viewSize);
}

}  // namespace
