#include "overlay/overlay.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>
#include <functional>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "base/platform.h"
#include "camera/camera_manager.h"
#include "camera/picking.h"
#include "game/game_build.h"
#include "overlay/dx11_handler.h"
#include "overlay/headless_imgui.h"
#include "support/fake_game.h"
#include "support/log_capture.h"
#include "support/scoped_platform.h"

namespace {

// A request of the area between two corners, the rest as it comes.
RequestSettings Area(MapPoint corner1, MapPoint corner2) {
  RequestSettings settings;
  settings.corner1 = corner1;
  settings.corner2 = corner2;
  return settings;
}

using game::Address;

// What the overlay asked of its renderer and hook.
struct FakeBackend {
  Result initResult;
  int inits = 0;
  int hookInstalls = 0;
  int newFrames = 0;
  int renders = 0;
  int drawListsInLastFrame = 0;
  // The corners of every "Generate minimap".
  std::vector<std::vector<float>> requests;
  bool captureText = false;  // log the frame's texts to `text`
  std::string text;
  int drawerCalls = 0;
};
FakeBackend* g_backend = nullptr;
int g_hookHandle = 0;

void CaptureClipboard(void*, const char* text) { g_backend->text = text; }

OverlayBackend FakeOverlayBackend() {
  OverlayBackend backend;
  backend.init = [](void*) {
    ++g_backend->inits;
    if (g_backend->initResult.Ok()) Dx11Handler::ConfigureImGui(nullptr);
    return g_backend->initResult;
  };
  backend.installMessageHook = [](void*) -> void* {
    ++g_backend->hookInstalls;
    return &g_hookHandle;
  };
  backend.newFrame = [] {
    ++g_backend->newFrames;
    ImGui::NewFrame();
    if (g_backend->captureText) {
      ImGui::GetIO().SetClipboardTextFn = &CaptureClipboard;
      ImGui::LogToClipboard();
    }
    return true;
  };
  backend.renderDrawData = [](ImDrawData* drawData) {
    ++g_backend->renders;
    g_backend->drawListsInLastFrame = drawData != nullptr ? drawData->CmdListsCount : -1;
  };
  return backend;
}

constexpr Address kDrawer = 0x30fe0000;

// The overlay in a game with a renderer, a camera (with its view settings)
// and an input object, on a headless GUI of 1280 x 720 pixels.
class OverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_backend = &m_backend;
    s_app = &m_app;
    *m_app.GetCellSize() = 500.0f;
    *m_app.GetLevelCount() = 1;

    // One world unit per pixel, camera over (0, 0), orthographic.
    const FakeGame::View view = m_game.AddView(1280, 720);
    m_renderer = view.renderer;
    m_camera = view.camera;
    m_viewSettings = view.viewSettings;
    m_inputRoot = m_game.Allocate(64);
    m_input = m_game.Allocate(64);
    m_game.SetRoot(game::address::InputRoot, m_inputRoot);
    m_game.Set<Address>(m_inputRoot + game::offset::InputMember, m_input);
    m_game.Set<float>(m_viewSettings + game::offset::ViewSettingsOrthoSize, 500.0f);
    m_game.Set<float>(m_camera + game::offset::CameraOrthoWidth, 1280.0f);
    m_game.Set<float>(m_camera + game::offset::CameraOrthoHeight, 720.0f);
    m_game.Set<std::uint32_t>(m_camera + game::offset::CameraIsOrthographic, 1);
    game::g_gameCalls.getDebugDrawer = [] { return kDrawer; };
    game::g_gameCalls.drawRectangle = [](Address, const float*, const float*, std::uint32_t) {
      ++g_backend->drawerCalls;
    };
    game::g_gameCalls.drawLine = [](Address, const float*, const float*, std::uint32_t) { ++g_backend->drawerCalls; };

    m_cameraManager = std::make_unique<CameraManager>();
    m_app.m_cameraManager = m_cameraManager.get();
    m_savedBackend = g_overlayBackend;
    g_overlayBackend = FakeOverlayBackend();
    m_overlay.Init(Context());
  }
  void TearDown() override {
    m_app.m_cameraManager = nullptr;
    g_overlayBackend = m_savedBackend;
    s_app = nullptr;
    g_backend = nullptr;
  }

  // What the application hands the overlay.
  PanelContext Context() {
    PanelContext context;
    context.cameraManager = m_cameraManager.get();
    context.settings = &m_app.GetSettings();
    context.request = &m_app.GetRequest();
    context.requestGeneration = [](MapPoint corner1, MapPoint corner2, bool confirmed) {
      g_backend->requests.push_back({corner1.x, corner1.z, corner2.x, corner2.z});
      return s_app->CheckAndRequestGeneration(corner1, corner2, confirmed);
    };
    return context;
  }

  void Show() {
    if (!m_overlay.IsVisible()) m_overlay.ToggleVisible();
  }
  void Frame() { m_overlay.DrawControlPanel(); }
  ImGuiIO& Io() { return ImGui::GetIO(); }
  ImGuiWindow* Panel() { return ImGui::FindWindowByName("Vantorel"); }
  CameraState& Camera() { return m_cameraManager->GetCamera(); }
  float OrthoSize() { return m_game.Get<float>(m_viewSettings + game::offset::ViewSettingsOrthoSize); }

  // The IDs the panel's widgets get: an input's text field has the ID of its
  // label, its step buttons "-" and "+" inside it.
  ImGuiID ItemId(const char* label) {
    if (Panel() == nullptr) Frame();
    return ImHashStr(label, 0, Panel()->ID);
  }
  ImGuiID StepButtonId(const char* label, const char* button) { return ImHashStr(button, 0, ItemId(label)); }

  // Where each widget reacts to the mouse, found by hovering over the panel
  // point by point. The layout is the same in every test, so it is searched
  // again only for a widget not seen yet.
  const ImRect& ItemRect(ImGuiID id) {
    static std::map<ImGuiID, ImRect> rects;
    if (rects.find(id) == rects.end()) {
      rects.clear();
      Frame();
      const ImRect window = Panel()->Rect();
      constexpr float kStep = 3.0f;
      for (float y = window.Min.y + 1.0f; y < window.Max.y; y += kStep) {
        for (float x = window.Min.x + 1.0f; x < window.Max.x; x += kStep) {
          Io().MousePos = ImVec2(x, y);
          Frame();
          const ImGuiID hovered = GImGui->HoveredId;
          if (hovered == 0) continue;
          auto [it, inserted] = rects.try_emplace(hovered, ImVec2(x, y), ImVec2(x, y));
          if (!inserted) it->second.Add(ImVec2(x, y));
        }
      }
      Io().MousePos = ImVec2(-1000.0f, -1000.0f);
    }
    const auto found = rects.find(id);
    EXPECT_NE(found, rects.end()) << "no widget with ID " << id;
    static const ImRect none;
    return found == rects.end() ? none : found->second;
  }

  void Click(ImGuiID id, bool ctrl = false) {
    const ImRect& rect = ItemRect(id);
    Io().MousePos = rect.GetCenter();
    Io().KeyCtrl = ctrl;
    Frame();
    Io().MouseDown[0] = true;
    Frame();
    Io().MouseDown[0] = false;
    Frame();
    Io().KeyCtrl = false;
  }
  // A left-button drag over the game view, one frame for each step.
  void DragOverGame(ImVec2 from, ImVec2 to) {
    Io().MousePos = from;
    Frame();
    Io().MouseDown[0] = true;
    Frame();
    Io().MousePos = to;
    Frame();
    Io().MouseDown[0] = false;
    Frame();
  }
  void PressKey(int virtualKey) {
    Io().KeysDown[virtualKey] = true;
    Frame();
    Io().KeysDown[virtualKey] = false;
    Frame();
  }
  // Clicks the input's text field (which selects its text), types, and confirms.
  void Type(const char* label, const char* text) {
    Click(ItemId(label));
    for (const char* c = text; *c != '\0'; ++c) {
      Io().AddInputCharacter(static_cast<unsigned>(*c));
      Frame();
    }
    PressKey(13);
  }
  std::string FrameText() {
    m_backend.captureText = true;
    m_backend.text.clear();
    Frame();
    m_backend.captureText = false;
    return m_backend.text;
  }

  FakeGame m_game;
  LogCapture m_log;
  HeadlessImGui m_gui{1280.0f, 720.0f};
  static Application* s_app;
  Application m_app;
  std::unique_ptr<CameraManager> m_cameraManager;
  FakeBackend m_backend;
  OverlayBackend m_savedBackend;
  Overlay m_overlay;
  Address m_renderer = 0, m_camera = 0, m_viewSettings = 0, m_inputRoot = 0, m_input = 0;
};

Application* OverlayTest::s_app = nullptr;

TEST_F(OverlayTest, InitSetsUpHookAndStyleAndStaysHidden) {
  EXPECT_EQ(m_backend.inits, 1);
  EXPECT_EQ(m_backend.hookInstalls, 1);
  EXPECT_EQ(m_overlay.MessageHook(), &g_hookHandle);
  EXPECT_TRUE(m_overlay.IsReady());
  EXPECT_FALSE(m_overlay.IsVisible());
  const ImGuiStyle& style = ImGui::GetStyle();
  EXPECT_EQ(style.WindowRounding, 0.0f);
  EXPECT_EQ(style.ChildRounding, 0.0f);
  for (ImGuiCol colour : {ImGuiCol_TitleBg, ImGuiCol_TitleBgActive}) {
    const ImVec4& c = style.Colors[colour];
    EXPECT_EQ(c.x, 0.10f);
    EXPECT_EQ(c.y, 0.09f);
    EXPECT_EQ(c.z, 0.12f);
    EXPECT_EQ(c.w, 1.00f);
  }
  // Hidden: no frame is started and nothing is drawn.
  Frame();
  EXPECT_EQ(m_backend.newFrames, 0);
  EXPECT_EQ(m_backend.renders, 0);
}

TEST_F(OverlayTest, FailedInitLogsAndNeverDrawsButF1StillSwitchesTheGameCursor) {
  Overlay failed;
  m_backend.initResult = Result::Failure("taking the game's Direct3D device", "no device");
  const ImVec4 titleBefore = ImGui::GetStyle().Colors[ImGuiCol_TitleBg];
  ImGui::GetStyle().Colors[ImGuiCol_TitleBg] = ImVec4(1, 1, 1, 1);
  failed.Init(Context());
  EXPECT_TRUE(m_log.Contains("Failed to initialize ImGui DX11 handler. taking the game's Direct3D device: no device"));
  EXPECT_FALSE(failed.IsReady());
  EXPECT_EQ(failed.MessageHook(), nullptr);
  EXPECT_EQ(m_backend.hookInstalls, 1);  // only the fixture's overlay
  EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_TitleBg].x, 1.0f);
  ImGui::GetStyle().Colors[ImGuiCol_TitleBg] = titleBefore;

  failed.ToggleVisible();
  failed.DrawControlPanel();
  EXPECT_EQ(m_backend.newFrames, 0);
  ASSERT_EQ(m_game.BoolCalls().size(), 2u);
  EXPECT_EQ(m_game.BoolCalls()[0].object, m_input);
  EXPECT_EQ(m_game.BoolCalls()[0].operation, 11);
  EXPECT_EQ(m_game.BoolCalls()[0].values, (std::vector<bool>{true, true}));
  EXPECT_EQ(m_game.BoolCalls()[1].operation, 15);
  EXPECT_EQ(m_game.BoolCalls()[1].values, (std::vector<bool>{true}));
}

// The line says which step of the start failed and why, with the system's
// code only where a system call gave one; no backend at all is said too.
TEST_F(OverlayTest, FailedInitLineNamesTheStepAndItsCause) {
  struct Case {
    const char* name;
    Result failure;
    bool withoutBackend;
    std::string line;
  };
  const Case cases[] = {
      {"no context", Result::Failure("taking the game's device context", "no context"), false,
       "Failed to initialize ImGui DX11 handler. taking the game's device context: no context"},
      {"performance counter refused",
       Result::Failure(CodeKind::kSystemError, kErrorAccessDenied, "reading the performance counter's frequency",
                       "access is denied"),
       false,
       "Failed to initialize ImGui DX11 handler. LastError 0x5: reading the performance counter's frequency: access is "
       "denied"},
      {"no backend", Result(), true,
       "Failed to initialize ImGui DX11 handler. starting the overlay: no renderer to draw with"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_backend.initResult = c.failure;
    if (c.withoutBackend) g_overlayBackend.init = nullptr;
    LogCapture log;
    Overlay failed;
    failed.Init(Context());
    EXPECT_EQ((std::vector<std::string>{c.line}), log.Lines());
    EXPECT_FALSE(failed.IsReady());
    g_overlayBackend = FakeOverlayBackend();
  }
}

TEST_F(OverlayTest, ToggleFlipsVisibilityAndTheGameCursorTogether) {
  m_overlay.ToggleVisible();
  m_overlay.ToggleVisible();
  ASSERT_EQ(m_game.BoolCalls().size(), 4u);
  EXPECT_EQ(m_game.BoolCalls()[2].operation, 11);
  EXPECT_EQ(m_game.BoolCalls()[2].values, (std::vector<bool>{false, true}));
  EXPECT_EQ(m_game.BoolCalls()[3].operation, 15);
  EXPECT_EQ(m_game.BoolCalls()[3].values, (std::vector<bool>{false}));
  EXPECT_FALSE(m_overlay.IsVisible());

  // No input object: only the flag changes.
  m_game.SetRoot(game::address::InputRoot, 0);
  m_overlay.ToggleVisible();
  EXPECT_TRUE(m_overlay.IsVisible());
  EXPECT_EQ(m_game.BoolCalls().size(), 4u);
}

TEST_F(OverlayTest, ShownOverlayDrawsThePanelOncePerFrameAt300By480) {
  Show();
  Frame();
  EXPECT_EQ(m_backend.newFrames, 1);
  EXPECT_EQ(m_backend.renders, 1);
  EXPECT_GE(m_backend.drawListsInLastFrame, 1);
  ASSERT_NE(Panel(), nullptr);
  EXPECT_EQ(Panel()->Size.x, 300.0f);
  EXPECT_EQ(Panel()->Size.y, 480.0f);
  EXPECT_FALSE(Panel()->Collapsed);

  // A size the user gives it lasts one frame; the place stays.
  ImGui::SetWindowSize("Vantorel", ImVec2(520.0f, 610.0f));
  ImGui::SetWindowPos("Vantorel", ImVec2(200.0f, 100.0f));
  Frame();
  EXPECT_EQ(Panel()->Size.x, 300.0f);
  EXPECT_EQ(Panel()->Size.y, 480.0f);
  EXPECT_EQ(Panel()->Pos.x, 200.0f);
  EXPECT_EQ(Panel()->Pos.y, 100.0f);
}

TEST_F(OverlayTest, StepButtonsEditTheBoundValues) {
  Show();
  struct Case {
    const char* label;
    const char* button;
    bool ctrl;
    float* value;
    float expectedChange;
  };
  float* speed = &Camera().speed;
  float* height = &Camera().transform[3][1];
  float* cellSize = m_app.GetCellSize();
  float* orthoSize = static_cast<float*>(game::ToPointer(m_viewSettings + game::offset::ViewSettingsOrthoSize));
  const Case cases[] = {
      {"Camera Speed", "+", false, speed, 1.0f},       {"Camera Speed", "-", false, speed, -1.0f},
      {"Camera Speed", "+", true, speed, 1.0f},  // no fast step: Ctrl changes nothing
      {"Camera Height", "+", false, height, 5.0f},     {"Camera Height", "-", true, height, -5.0f},
      {"OrthoView Size", "+", false, orthoSize, 1.0f}, {"OrthoView Size", "+", true, orthoSize, 2.0f},
      {"OrthoView Size", "-", true, orthoSize, -2.0f}, {"Resolution", "-", false, cellSize, -1.0f},
      {"Resolution", "+", true, cellSize, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.label << " " << c.button << (c.ctrl ? " with Ctrl" : ""));
    const float before = *c.value;
    Click(StepButtonId(c.label, c.button), c.ctrl);
    // The camera's values reach its pose on the worker's next pass.
    m_cameraManager->ApplyWantedValues();
    EXPECT_EQ(*c.value, before + c.expectedChange);
  }
}

// Keys typed into a field are the GUI's: the overlay says so while the field
// has the keyboard, and no longer once it lets go or the overlay hides.
TEST_F(OverlayTest, GuiWantsTheKeyboardOnlyWhileAFieldHasIt) {
  Show();
  Frame();
  EXPECT_FALSE(m_overlay.GuiWantsKeyboard());
  Click(ItemId("Resolution"));
  EXPECT_TRUE(m_overlay.GuiWantsKeyboard());
  PressKey(13);
  EXPECT_FALSE(m_overlay.GuiWantsKeyboard());
  Click(ItemId("Resolution"));
  ASSERT_TRUE(m_overlay.GuiWantsKeyboard());
  m_overlay.ToggleVisible();
  EXPECT_FALSE(m_overlay.GuiWantsKeyboard());
  Frame();
  EXPECT_FALSE(m_overlay.GuiWantsKeyboard());
}

TEST_F(OverlayTest, TypedValuesAreTakenAsTheyAre) {
  Show();
  Type("Resolution", "-250");
  EXPECT_EQ(*m_app.GetCellSize(), -250.0f);
  Type("Camera Speed", "0");
  m_cameraManager->ApplyWantedValues();
  EXPECT_EQ(Camera().speed, 0.0f);
  Type("OrthoView Size", "1234");
  // The view's size reaches the game on the worker's next pass.
  EXPECT_EQ(OrthoSize(), 500.0f);
  m_cameraManager->ApplyWantedValues();
  EXPECT_EQ(OrthoSize(), 1234.0f);
}

TEST_F(OverlayTest, LevelCountOfZeroOrLessBecomesOne) {
  Show();
  struct Case {
    const char* typed;
    int expected;
  };
  const Case cases[] = {{"0", 1}, {"-3", 1}, {"40", 40}, {"7", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Type("Level count", c.typed);
    EXPECT_EQ(*m_app.GetLevelCount(), c.expected);
  }
  *m_app.GetLevelCount() = 1;
  Click(StepButtonId("Level count", "-"));
  EXPECT_EQ(*m_app.GetLevelCount(), 1);
  Click(StepButtonId("Level count", "+"), true);  // no fast step
  EXPECT_EQ(*m_app.GetLevelCount(), 2);
}

TEST_F(OverlayTest, FogCheckboxTogglesTheSwitch) {
  Show();
  Click(ItemId("Disable fog"));
  EXPECT_TRUE(*m_app.GetDisableFog());
  Click(ItemId("Disable fog"));
  EXPECT_FALSE(*m_app.GetDisableFog());
}

TEST_F(OverlayTest, GenerateBeforeAnyDragSaysSoAndRequestsNothing) {
  Show();
  // The button says there is nothing to capture yet; a press is refused.
  Click(ItemId("Drag area first###generate"));
  EXPECT_FALSE(m_log.Contains("Requested to start generating minimap"));
  EXPECT_EQ(m_app.GetRequest().State(), RequestState::kIdle);
  EXPECT_EQ(m_backend.requests, (std::vector<std::vector<float>>{{0.0f, 0.0f, 0.0f, 0.0f}}));
  EXPECT_TRUE(m_log.Contains("No area dragged yet: drag a square over the view first"));
  EXPECT_NE(FrameText().find("No area dragged yet"), std::string::npos);
  // The button is 120 x 30 pixels.
  const ImRect& rect = ItemRect(ItemId("Drag area first###generate"));
  EXPECT_NEAR(rect.GetWidth(), 120.0f, 3.0f);
  EXPECT_NEAR(rect.GetHeight(), 30.0f, 3.0f);
}

TEST_F(OverlayTest, DragOverTheGamePicksAndTheButtonRequestsThosePoints) {
  Show();
  *m_app.GetCellSize() = 100.0f;
  // Press away from the panel, drag 260 right and 120 up.
  Io().MousePos = ImVec2(800.0f, 500.0f);
  Frame();
  Io().MouseDown[0] = true;
  Frame();
  Io().MousePos = ImVec2(1060.0f, 380.0f);
  Frame();
  EXPECT_FALSE(m_overlay.WantsMouse());
  EXPECT_EQ(m_overlay.ClickWorldPoint().x, -160.0f);  // 160 px right of the centre
  EXPECT_EQ(m_overlay.ClickWorldPoint().z, -140.0f);
  EXPECT_EQ(m_overlay.DragWorldPoint().x, -460.0f);
  EXPECT_EQ(m_overlay.DragWorldPoint().z, 160.0f);
  EXPECT_EQ(m_backend.drawerCalls, 9);  // the square and four lines each way
  Io().MouseDown[0] = false;
  Frame();

  // The panel shows the points of the previous frame.
  const std::string text = FrameText();
  EXPECT_NE(text.find("Click screen-to-world"), std::string::npos) << text;
  EXPECT_NE(text.find("X: -160.00"), std::string::npos) << text;
  EXPECT_NE(text.find("Y: -140.00"), std::string::npos) << text;
  EXPECT_NE(text.find("X: -460.00"), std::string::npos) << text;
  EXPECT_NE(text.find("Y: 160.00"), std::string::npos) << text;

  Click(ItemId("Generate minimap###generate"));
  EXPECT_EQ(m_backend.requests, (std::vector<std::vector<float>>{{-160.0f, -140.0f, -460.0f, 160.0f}}));
}

// Outside the free camera's top-down view a drag has no ground to pick: the
// corners picked before are dropped (they are not what the square on screen
// shows), the window says what to do, and a drag from above picks again.
TEST_F(OverlayTest, DragInThePerspectiveViewPicksNothingAndSaysToSwitchOnTheFreeCamera) {
  const std::string hint = "A drag picks corners only from above: switch on the free camera (F1) first";
  Show();
  *m_app.GetCellSize() = 100.0f;
  DragOverGame(ImVec2(800.0f, 500.0f), ImVec2(1060.0f, 380.0f));
  ASSERT_EQ(m_overlay.DragWorldPoint().x, -460.0f);

  m_game.Set<std::uint32_t>(m_camera + game::offset::CameraIsOrthographic, 0);
  DragOverGame(ImVec2(700.0f, 400.0f), ImVec2(900.0f, 300.0f));
  EXPECT_EQ(m_overlay.ClickWorldPoint().x, 0.0f);
  EXPECT_EQ(m_overlay.DragWorldPoint().x, 0.0f);
  std::string text = FrameText();
  EXPECT_NE(text.find(hint), std::string::npos) << text;
  EXPECT_NE(text.find("Drag area first"), std::string::npos) << text;
  Click(ItemId("Drag area first###generate"));
  for (const std::vector<float>& request : m_backend.requests) {
    EXPECT_EQ(request, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
  }
  EXPECT_EQ(m_app.GetRequest().State(), RequestState::kIdle);

  m_game.Set<std::uint32_t>(m_camera + game::offset::CameraIsOrthographic, 1);
  DragOverGame(ImVec2(800.0f, 500.0f), ImVec2(1060.0f, 380.0f));
  EXPECT_EQ(m_overlay.DragWorldPoint().x, -460.0f);
  text = FrameText();
  EXPECT_EQ(text.find(hint), std::string::npos) << text;
}

TEST_F(OverlayTest, PressOverThePanelPicksNothing) {
  Show();
  Frame();
  const ImVec2 inside = Panel()->Rect().GetCenter();
  Io().MousePos = inside;
  Frame();
  Io().MouseDown[0] = true;
  Frame();
  Io().MousePos = ImVec2(1200.0f, 700.0f);
  Frame();
  Frame();
  EXPECT_TRUE(m_overlay.WantsMouse());
  EXPECT_EQ(m_backend.drawerCalls, 0);
  EXPECT_EQ(m_overlay.DragWorldPoint().x, 0.0f);
  Io().MouseDown[0] = false;
  Frame();
}

TEST_F(OverlayTest, HidingMidDragStopsThePreviewAndKeepsThePoints) {
  Show();
  Io().MousePos = ImVec2(800.0f, 500.0f);
  Frame();
  Io().MouseDown[0] = true;
  Frame();
  Io().MousePos = ImVec2(1300.0f, 400.0f);
  Frame();
  const int drawn = m_backend.drawerCalls;
  const float dragX = m_overlay.DragWorldPoint().x;
  EXPECT_GT(drawn, 0);

  m_overlay.ToggleVisible();
  Io().MousePos = ImVec2(1000.0f, 300.0f);
  Frame();
  Frame();
  EXPECT_EQ(m_backend.drawerCalls, drawn);
  EXPECT_EQ(m_overlay.DragWorldPoint().x, dragX);
}

TEST_F(OverlayTest, QueuedInputReachesTheGuiWhileHidden) {
  // Wheel notches add up while hidden and arrive with the first shown frame.
  Dx11Handler::QueueWindowMessage(window_message::kMouseWheel, static_cast<std::uintptr_t>(120) << 16, 0);
  Dx11Handler::QueueWindowMessage(window_message::kMouseWheel, static_cast<std::uintptr_t>(120) << 16, 0);
  Frame();
  EXPECT_EQ(Io().MouseWheel, 2.0f);
  EXPECT_EQ(m_backend.newFrames, 0);
}

TEST_F(OverlayTest, RunningRequestShowsProgressAndCanBeCancelled) {
  Show();
  GenerationRequest& request = m_app.GetRequest();
  MapPoint corner1, corner2;
  ASSERT_TRUE(request.Submit(Area({0.0f, 0.0f}, {1.0f, 1.0f})));
  // Submitted but not yet taken by the worker: no progress yet.
  EXPECT_EQ(FrameText().find("Time left"), std::string::npos);
  ASSERT_TRUE(request.Start(&corner1, &corner2));
  request.Progress().BeginLevel(1, 3);
  request.Progress().BeginCells(64);
  for (int cell = 0; cell < 16; ++cell) request.Progress().CountCell();
  const std::string text = FrameText();
  EXPECT_NE(text.find("Level 2 of 3"), std::string::npos) << text;
  EXPECT_NE(text.find("Time left: estimating"), std::string::npos) << text;

  // The whole request's cells: 100, of which 16 are done.
  request.Progress().SetRequestCells(100.0);
  request.Progress().SkipCells(0);
  // One cell a second for two cells: 81 cells, 81 s left.
  Io().DeltaTime = 1.0f;
  request.Progress().CountCell();
  Frame();
  request.Progress().CountCell();
  Frame();
  request.Progress().CountCell();
  const std::string paced = FrameText();
  EXPECT_NE(paced.find("Time left: 1\u00A0min 21\u00A0s"), std::string::npos) << paced;
  Io().DeltaTime = 1.0f / 60.0f;

  EXPECT_FALSE(request.Cancelling());
  Click(ItemId("Cancel"));
  EXPECT_TRUE(request.Cancelling());
  EXPECT_NE(FrameText().find("Stopping after this cell"), std::string::npos);

  // Without a running request there is neither progress nor a cancel button.
  request.Finish();
  EXPECT_EQ(FrameText().find("Level 2 of 3"), std::string::npos);
}

std::intptr_t ClientPoint(float x, float y) {
  return static_cast<std::intptr_t>((static_cast<std::uint32_t>(static_cast<int>(y) & 0xFFFF) << 16) |
                                    static_cast<std::uint32_t>(static_cast<int>(x) & 0xFFFF));
}

// A slow game: each gesture reaches the window in one go, between two
// frames. The click still presses the button, and the drag selects the
// cells it covers, from where the button went down to where it came up.
TEST_F(OverlayTest, GesturesThatArriveAtOnceStillClickAndDrag) {
  Show();
  *m_app.GetCellSize() = 100.0f;
  Frame();
  namespace wm = window_message;
  Dx11Handler::QueueWindowMessage(wm::kMouseMove, 0, ClientPoint(800.0f, 500.0f));
  Dx11Handler::QueueWindowMessage(wm::kLeftButtonDown, 1, ClientPoint(800.0f, 500.0f));
  for (int k = 1; k <= 6; ++k) {
    Dx11Handler::QueueWindowMessage(wm::kMouseMove, 1, ClientPoint(800.0f + 50.0f * k, 500.0f - 20.0f * k));
  }
  Dx11Handler::QueueWindowMessage(wm::kLeftButtonUp, 0, ClientPoint(1110.0f, 380.0f));
  for (int k = 0; k < 4; ++k) Frame();
  // 310 px across at one unit a pixel: 3 cells of 100.
  EXPECT_EQ(m_overlay.ClickWorldPoint().x, -160.0f);
  EXPECT_EQ(m_overlay.ClickWorldPoint().z, -140.0f);
  EXPECT_EQ(m_overlay.DragWorldPoint().x, -460.0f);
  EXPECT_EQ(m_overlay.DragWorldPoint().z, 160.0f);

  const ImVec2 button = ItemRect(ItemId("Generate minimap###generate")).GetCenter();
  Dx11Handler::QueueWindowMessage(wm::kMouseMove, 0, ClientPoint(button.x, button.y));
  Dx11Handler::QueueWindowMessage(wm::kLeftButtonDown, 1, ClientPoint(button.x, button.y));
  Dx11Handler::QueueWindowMessage(wm::kLeftButtonUp, 0, ClientPoint(button.x, button.y));
  for (int k = 0; k < 4; ++k) Frame();
  EXPECT_EQ(m_backend.requests, (std::vector<std::vector<float>>{{-160.0f, -140.0f, -460.0f, 160.0f}}));
  EXPECT_EQ(m_app.GetRequest().State(), RequestState::kRequested);
}

// Dragged over 3 x 3 cells; "Generate minimap" with 1-unit cells asks to
// confirm 90,000 cells.
class ConfirmationTest : public OverlayTest {
 protected:
  void AskForConfirmation() {
    Show();
    *m_app.GetCellSize() = 100.0f;
    DragOverGame(ImVec2(800.0f, 500.0f), ImVec2(1100.0f, 800.0f));
    *m_app.GetCellSize() = 1.0f;
    Click(ItemId("Generate minimap###generate"));
    const std::string text = FrameText();
    ASSERT_NE(text.find("Large request: 90000\u00A0cells"), std::string::npos) << text;
    ASSERT_NE(text.find("Start anyway"), std::string::npos) << text;
  }
};

TEST_F(ConfirmationTest, StartAnywayStartsTheRequestItWasShownFor) {
  AskForConfirmation();
  Click(ItemId("Start anyway"));
  EXPECT_EQ(m_app.GetRequest().State(), RequestState::kRequested);
  EXPECT_EQ(m_app.GetRequest().Settings().cellSize, 1.0f);
}

// Any change to what "Start anyway" would start takes the question back:
// the line goes, the button is gone, and pressing where it was starts nothing.
TEST_F(ConfirmationTest, AnyChangeWithdrawsTheConfirmation) {
  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"Resolution", [this] { *m_app.GetCellSize() = 0.7f; }},
      {"Level count", [this] { *m_app.GetLevelCount() = 2; }},
      {"a corner", [this] { DragOverGame(ImVec2(800.0f, 500.0f), ImVec2(1000.0f, 700.0f)); }},
      {"the other corner", [this] { DragOverGame(ImVec2(801.0f, 500.0f), ImVec2(1101.0f, 800.0f)); }},
      // Its height is the tile side: the bytes asked about change with it.
      {"the back buffer's size",
       [] {
         ImGui::GetIO().DisplaySize = ImVec2(ImGui::GetIO().DisplaySize.x * 2.0f, ImGui::GetIO().DisplaySize.y * 2.0f);
       }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    AskForConfirmation();
    const ImRect startAnyway = ItemRect(ItemId("Start anyway"));
    c.change();
    const std::string text = FrameText();
    EXPECT_EQ(text.find("Start anyway"), std::string::npos) << text;
    EXPECT_EQ(text.find("Large request"), std::string::npos) << text;
    EXPECT_NE(text.find("Generate minimap"), std::string::npos) << text;
    Io().MousePos = startAnyway.GetCenter();
    Frame();
    Io().MouseDown[0] = true;
    Frame();
    Io().MouseDown[0] = false;
    Frame();
    EXPECT_EQ(m_app.GetRequest().State(), RequestState::kIdle);
    // Back as it was for the next case.
    *m_app.GetLevelCount() = 1;
  }
}

// "Resume" on a large remainder asks the same question, and "Start anyway"
// then resumes (and only resumes).
std::vector<bool> g_resumePresses;
TEST_F(ConfirmationTest, ResumeAsksTheSameConfirmation) {
  g_resumePresses.clear();
  PanelContext context = Context();
  context.resumeOffer = [] {
    ResumeOfferState offer;
    offer.folder = ".\\Vantorel\\Sample\\map1";
    offer.tilesWritten = 10;
    offer.tilesTotal = 40000;
    return offer;
  };
  context.requestResume = [](bool confirmed) {
    g_resumePresses.push_back(confirmed);
    RequestCheck check;
    check.verdict = confirmed ? RequestVerdict::kAccept : RequestVerdict::kConfirm;
    check.message = confirmed ? ""
                              : "Large request: 39990\u00A0cells, about 12\u00A0h 13\u00A0min, about 57.6\u00A0GB. "
                                "Press \"Start anyway\" to go on";
    return check;
  };
  m_overlay.Init(context);
  Show();
  Click(ItemId("Resume"));
  const std::string text = FrameText();
  EXPECT_NE(text.find("Large request: 39990"), std::string::npos) << text;
  EXPECT_NE(text.find("Unfinished: .\\Vantorel\\Sample\\map1 (10 of 40000\u00A0tiles written)"), std::string::npos)
      << text;
  Click(ItemId("Start anyway"));
  EXPECT_EQ(g_resumePresses, (std::vector<bool>{false, true}));
  EXPECT_TRUE(m_backend.requests.empty());
}

// Free space is weighed before the size: a request that could never be
// written is refused outright, not confirmed for nothing.
TEST_F(ConfirmationTest, NoConfirmationForARequestTheDiskCannotHold) {
  const ScopedPlatform platform;
  g_platform.freeDiskBytes = [](const char*) -> std::uint64_t { return 5000000; };
  Show();
  Frame();
  // From (-150, -150) to (150, 150) in 1-unit cells.
  *m_app.GetCellSize() = 1.0f;
  DragOverGame(ImVec2(790.0f, 510.0f), ImVec2(490.0f, 210.0f));
  ASSERT_EQ(m_overlay.ClickWorldPoint().x, -150.0f);
  ASSERT_EQ(m_overlay.DragWorldPoint().z, 150.0f);
  Click(ItemId("Generate minimap###generate"));
  const std::string text = FrameText();
  EXPECT_NE(text.find("Not enough free space"), std::string::npos) << text;
  EXPECT_EQ(text.find("Start anyway"), std::string::npos) << text;
}

// While a request runs the fields show its own values, read-only, and
// "Generate minimap" is there but out of use; a drag over the game picks
// and draws nothing, so no selection can end up in a tile.
TEST_F(OverlayTest, DuringARunThePanelShowsTheRunAndTakesNoRequestOrDrag) {
  Show();
  Frame();
  RequestSettings settings;
  settings.corner1 = {-300.0f, -300.0f};
  settings.corner2 = {300.0f, 300.0f};
  settings.cellSize = 0.5f;
  settings.levelCount = 3;
  GenerationRequest& request = m_app.GetRequest();
  ResumeTarget target;
  target.folder = ".\\Vantorel\\Sample\\map1";
  ASSERT_TRUE(request.SubmitResume(target, settings));
  MapPoint corner1, corner2;
  ASSERT_TRUE(request.Start(&corner1, &corner2));
  *m_app.GetCellSize() = 250.0f;
  const std::string text = FrameText();
  EXPECT_NE(text.find("{ 0.5 } [ - ] [ + ] Resolution"), std::string::npos) << text;
  EXPECT_NE(text.find("{ 3 } [ - ] [ + ] Level count"), std::string::npos) << text;
  EXPECT_NE(text.find("Generate minimap"), std::string::npos) << text;
  EXPECT_EQ(text.find("Drag area first"), std::string::npos) << text;

  Click(ItemId("Generate minimap###generate"));
  Click(StepButtonId("Resolution", "+"));
  Type("Resolution", "7");
  EXPECT_TRUE(m_backend.requests.empty());
  EXPECT_EQ(*m_app.GetCellSize(), 250.0f);
  EXPECT_EQ(request.Settings().cellSize, 0.5f);

  const int drawn = m_backend.drawerCalls;
  DragOverGame(ImVec2(800.0f, 500.0f), ImVec2(1100.0f, 700.0f));
  EXPECT_EQ(m_backend.drawerCalls, drawn);
  EXPECT_EQ(m_overlay.DragWorldPoint().x, 0.0f);
  request.Finish();
}

// After the release the finished selection stays drawn, frame after frame.
TEST_F(OverlayTest, TheFinishedSelectionStaysDrawn) {
  Show();
  *m_app.GetCellSize() = 100.0f;
  DragOverGame(ImVec2(800.0f, 500.0f), ImVec2(1060.0f, 380.0f));
  const int drawn = m_backend.drawerCalls;
  Frame();
  Frame();
  EXPECT_EQ(m_backend.drawerCalls, drawn + 2 * 9);
}

// A run that stopped says why, and how far its folder got, until the next
// request.
TEST_F(OverlayTest, AStoppedRunShowsItsCauseAndItsFolder) {
  PanelContext context = Context();
  context.resumeOffer = [] {
    ResumeOfferState offer;
    offer.folder = ".\\Vantorel\\Sample\\map1";
    offer.tilesWritten = 3;
    offer.tilesTotal = 9;
    return offer;
  };
  context.requestResume = [](bool) { return RequestCheck{}; };
  Overlay overlay;
  overlay.Init(context);
  overlay.ToggleVisible();
  GenerationRequest& request = m_app.GetRequest();
  MapPoint corner1, corner2;
  ASSERT_TRUE(request.Submit(Area({0.0f, 0.0f}, {300.0f, 300.0f})));
  ASSERT_TRUE(request.Start(&corner1, &corner2));
  request.Progress().SetStopCause(
      "Stopped: the disk is full (error 0x70) writing \".\\Vantorel\\Sample\\map1\\grid_1_0.tga\"");
  request.Finish();
  m_backend.captureText = true;
  overlay.DrawControlPanel();
  m_backend.captureText = false;
  const std::string text = m_backend.text;
  EXPECT_NE(text.find("Stopped: the disk is full (error 0x70) writing"), std::string::npos) << text;
  EXPECT_NE(text.find("Unfinished: .\\Vantorel\\Sample\\map1 (3 of 9\u00A0tiles written)"), std::string::npos) << text;
  EXPECT_NE(text.find("Resume"), std::string::npos) << text;
  // A new request clears it.
  ASSERT_TRUE(request.Submit(Area({0.0f, 0.0f}, {300.0f, 300.0f})));
  EXPECT_TRUE(request.Progress().StopCause().empty());
}

// In a display 480 pixels high the panel stays where it was put and ends at
// the display's bottom edge, and what does not fit scrolls.
TEST_F(OverlayTest, ThePanelFitsADisplay480High) {
  Show();
  Frame();
  Io().DisplaySize = ImVec2(854.0f, 480.0f);
  for (const float top : {0.0f, 60.0f, 200.0f}) {
    SCOPED_TRACE(top);
    ImGui::SetWindowPos("Vantorel", ImVec2(100.0f, top));
    Frame();
    Frame();
    ASSERT_NE(Panel(), nullptr);
    EXPECT_EQ(Panel()->Pos.y, top);
    EXPECT_LE(Panel()->Pos.y + Panel()->Size.y, 480.0f);
    // What does not fit is reached by scrolling.
    const float content = Panel()->ContentSize.y + 2.0f * ImGui::GetStyle().WindowPadding.y + Panel()->TitleBarHeight();
    if (content > Panel()->Size.y) {
      EXPECT_GE(Panel()->ScrollMax.y, content - Panel()->Size.y - 1.0f);
    }
  }
  Io().DisplaySize = ImVec2(1280.0f, 720.0f);
  Frame();
  Frame();
  EXPECT_EQ(Panel()->Size.y, 480.0f);
}

}  // namespace
