// Inside the simulated game: the overlay finds the game's window through its
// swap chain and its class, hooks the window's thread, and the messages the
// game's window takes reach the GUI while the game takes input.
#include <gtest/gtest.h>
#include <imgui.h>
#include <windows.h>

#include "overlay/dx11_handler_win.h"
#include "overlay/overlay.h"
#include "overlay/overlay_win.h"
#include "sim_api.h"
#include "support/dx11_handler_reset.h"

namespace {

constexpr UINT kMarker = WM_APP + 7;
HANDLE g_markerSeen = nullptr;

// Installed after the overlay's hook, so it runs first; it signals once the
// overlay's hook has had the marker.
LRESULT CALLBACK MarkerHook(int code, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CallNextHookEx(nullptr, code, wParam, lParam);
  const MSG* message = reinterpret_cast<const MSG*>(lParam);
  if (code >= 0 && message != nullptr && message->message == kMarker) SetEvent(g_markerSeen);
  return result;
}

class MessageHookGameTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_objects = SimGetObjects();
    g_overlayBackend = Dx11OverlayBackend();
    s_overlay = new Overlay();
    PanelContext context;
    context.module = GetModuleHandleA("game_tests.dll");
    s_overlay->Init(context);
    g_markerSeen = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    s_marker =
        SetWindowsHookExA(WH_GETMESSAGE, &MarkerHook, nullptr, GetWindowThreadProcessId(s_objects->window, nullptr));
  }
  static void TearDownTestSuite() {
    if (s_marker != nullptr) UnhookWindowsHookEx(s_marker);
    // The hook procedure stays installed, as in the game; it reaches no overlay.
    delete s_overlay;
    ResetDx11Handler();
    CloseHandle(g_markerSeen);
  }
  void SetUp() override {
    ASSERT_TRUE(s_overlay->IsReady());
    ASSERT_NE(s_marker, nullptr);
    SetInputActive(true);
    Dx11Handler::ApplyAllWindowMessages();  // whatever the game's window had meanwhile
  }

  static void SetInputActive(bool active) { s_objects->renderer[25] = active ? 1 : 0; }
  // Posts to the game's window and waits until its thread has taken the message.
  static void Post(UINT message, WPARAM wParam, LPARAM lParam) {
    ASSERT_TRUE(PostMessageA(s_objects->window, message, wParam, lParam));
    ASSERT_TRUE(PostMessageA(s_objects->window, kMarker, 0, 0));
    ASSERT_EQ(WaitForSingleObject(g_markerSeen, 10000), WAIT_OBJECT_0);
  }

  static const SimObjects* s_objects;
  static Overlay* s_overlay;
  static HHOOK s_marker;
};
const SimObjects* MessageHookGameTest::s_objects = nullptr;
Overlay* MessageHookGameTest::s_overlay = nullptr;
HHOOK MessageHookGameTest::s_marker = nullptr;

TEST_F(MessageHookGameTest, OverlayTakesTheGamesDeviceWindowAndThread) {
  EXPECT_EQ(Dx11Handler::State().window, s_objects->window);
  EXPECT_EQ(Dx11Handler::State().device, s_objects->device);
  EXPECT_EQ(Dx11Handler::State().context, s_objects->context);
  EXPECT_NE(s_overlay->MessageHook(), nullptr);
  EXPECT_EQ(ImGui::GetIO().ImeWindowHandle, s_objects->window);
}

TEST_F(MessageHookGameTest, WindowMessagesReachTheGui) {
  Post(WM_MOUSEMOVE, 0, MAKELPARAM(-5, 20));
  Post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-5, 20));
  Post(WM_CHAR, 'A', 0);
  Post(WM_KEYDOWN, VK_LEFT, 0);  // the game translates keys; an arrow gives no character
  // Nothing reaches the GUI until the render thread's frame applies it.
  EXPECT_FALSE(ImGui::GetIO().MouseDown[0]);
  Dx11Handler::ApplyAllWindowMessages();
  ImGuiIO& io = ImGui::GetIO();
  EXPECT_EQ(io.MousePos.x, -5.0f);
  EXPECT_EQ(io.MousePos.y, 20.0f);
  EXPECT_TRUE(io.MouseDown[0]);
  EXPECT_TRUE(io.KeysDown[VK_LEFT]);
  ASSERT_EQ(io.InputQueueCharacters.Size, 1);
  EXPECT_EQ(io.InputQueueCharacters[0], 'A');
  io.InputQueueCharacters.resize(0);
  Post(WM_LBUTTONUP, 0, 0);
  Post(WM_KEYUP, VK_LEFT, 0);
  Dx11Handler::ApplyAllWindowMessages();
  EXPECT_FALSE(io.MouseDown[0]);
  EXPECT_FALSE(io.KeysDown[VK_LEFT]);
}

TEST_F(MessageHookGameTest, WhileTheGameTakesNoInputNothingReachesTheGui) {
  ImGuiIO& io = ImGui::GetIO();
  Post(WM_LBUTTONDOWN, MK_LBUTTON, 0);
  Dx11Handler::ApplyAllWindowMessages();
  ASSERT_TRUE(io.MouseDown[0]);

  SetInputActive(false);
  Post(WM_LBUTTONUP, 0, 0);
  Post(WM_MOUSEMOVE, 0, MAKELPARAM(300, 200));
  Dx11Handler::ApplyAllWindowMessages();
  // The release went by unseen: the button stays held until the next one.
  EXPECT_TRUE(io.MouseDown[0]);
  EXPECT_NE(io.MousePos.x, 300.0f);

  SetInputActive(true);
  Post(WM_LBUTTONUP, 0, 0);
  Dx11Handler::ApplyAllWindowMessages();
  EXPECT_FALSE(io.MouseDown[0]);
}

}  // namespace
