#include "overlay/dx11_handler.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <thread>
#include <vector>

#include "overlay/headless_imgui.h"

namespace {

namespace wm = window_message;

std::intptr_t MakeLParam(int low, int high) {
  return static_cast<std::intptr_t>((static_cast<std::uint32_t>(high & 0xFFFF) << 16) |
                                    static_cast<std::uint32_t>(low & 0xFFFF));
}
std::uintptr_t WheelWParam(int delta) { return static_cast<std::uintptr_t>(static_cast<std::uint16_t>(delta)) << 16; }

class WindowMessageTest : public ::testing::Test {
 protected:
  int Handle(std::uint32_t message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0) {
    return Dx11Handler::HandleWindowMessage(nullptr, message, wParam, lParam);
  }
  ImGuiIO& Io() { return ImGui::GetIO(); }
  HeadlessImGui m_gui;
};

TEST_F(WindowMessageTest, MouseButtonsPressAndRelease) {
  struct Case {
    std::uint32_t down, up;
    int button;
  };
  const Case cases[] = {{wm::kLeftButtonDown, wm::kLeftButtonUp, 0},
                        {wm::kRightButtonDown, wm::kRightButtonUp, 1},
                        {wm::kMiddleButtonDown, wm::kMiddleButtonUp, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    EXPECT_EQ(Handle(c.down), 1);
    for (int b = 0; b < 3; ++b) EXPECT_EQ(Io().MouseDown[b], b == c.button);
    EXPECT_EQ(Handle(c.up), 1);
    for (int b = 0; b < 3; ++b) EXPECT_FALSE(Io().MouseDown[b]);
  }
}

TEST_F(WindowMessageTest, MousePositionWordsAreSigned) {
  EXPECT_EQ(Handle(wm::kMouseMove, 0, MakeLParam(-5, 20)), 1);
  EXPECT_EQ(Io().MousePos.x, -5.0f);
  EXPECT_EQ(Io().MousePos.y, 20.0f);
  Handle(wm::kMouseMove, 0, MakeLParam(32767, -32768));
  EXPECT_EQ(Io().MousePos.x, 32767.0f);
  EXPECT_EQ(Io().MousePos.y, -32768.0f);
}

TEST_F(WindowMessageTest, EachWheelMessageIsOneNotch) {
  struct Case {
    int delta;
    float change;
  };
  const Case cases[] = {{240, 1.0f}, {120, 1.0f}, {-120, -1.0f}, {0, -1.0f}, {-32768, -1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delta);
    Io().MouseWheel = 0.0f;
    // Key-state bits in the low word do not matter.
    EXPECT_EQ(Handle(wm::kMouseWheel, WheelWParam(c.delta) | 0x0008), 1);
    EXPECT_EQ(Io().MouseWheel, c.change);
  }
  Io().MouseWheel = 0.0f;
  Handle(wm::kMouseWheel, WheelWParam(120));
  Handle(wm::kMouseWheel, WheelWParam(120));
  EXPECT_EQ(Io().MouseWheel, 2.0f);
}

TEST_F(WindowMessageTest, KeysInRangeAreStoredOthersOnlyAcknowledged) {
  EXPECT_EQ(Handle(wm::kKeyDown, 'A'), 1);
  EXPECT_TRUE(Io().KeysDown['A']);
  EXPECT_EQ(Handle(wm::kKeyDown, 255), 1);
  EXPECT_TRUE(Io().KeysDown[255]);
  EXPECT_EQ(Handle(wm::kKeyUp, 'A'), 1);
  EXPECT_FALSE(Io().KeysDown['A']);

  bool before[512];
  for (int k = 0; k < 512; ++k) before[k] = Io().KeysDown[k];
  EXPECT_EQ(Handle(wm::kKeyDown, 300), 1);
  EXPECT_EQ(Handle(wm::kKeyDown, 256), 1);
  EXPECT_EQ(Handle(wm::kKeyUp, 300), 1);
  for (int k = 0; k < 512; ++k) EXPECT_EQ(Io().KeysDown[k], before[k]) << k;
}

TEST_F(WindowMessageTest, CharactersFromOneToFFFF) {
  EXPECT_EQ(Handle(wm::kChar, 0), 1);
  EXPECT_EQ(Io().InputQueueCharacters.Size, 0);
  EXPECT_EQ(Handle(wm::kChar, 0x41), 1);
  EXPECT_EQ(Handle(wm::kChar, 0x10000), 1);
  EXPECT_EQ(Handle(wm::kChar, 0xE9), 1);
  ASSERT_EQ(Io().InputQueueCharacters.Size, 2);
  EXPECT_EQ(Io().InputQueueCharacters[0], 'A');
  EXPECT_EQ(Io().InputQueueCharacters[1], 0xE9);
}

TEST_F(WindowMessageTest, OtherMessagesChangeNothing) {
  const std::uint32_t ignored[] = {wm::kLeftButtonDoubleClick,
                                   wm::kRightButtonDoubleClick,
                                   wm::kMiddleButtonDoubleClick,
                                   wm::kSysKeyDown,
                                   wm::kSysKeyUp,
                                   0x0000,
                                   0x0010,
                                   0x020B,
                                   0x0103};
  Io().MousePos = ImVec2(1.0f, 2.0f);
  for (std::uint32_t message : ignored) {
    SCOPED_TRACE(message);
    EXPECT_EQ(Handle(message, 'A', MakeLParam(50, 60)), 0);
  }
  EXPECT_FALSE(Io().MouseDown[0] || Io().MouseDown[1] || Io().MouseDown[2]);
  EXPECT_FALSE(Io().KeysDown['A']);
  EXPECT_EQ(Io().MousePos.x, 1.0f);
  EXPECT_EQ(Io().MouseWheel, 0.0f);
  EXPECT_EQ(Io().InputQueueCharacters.Size, 0);
}

TEST(WindowMessageWithoutGui, NothingHappensWithoutAContext) {
  ASSERT_EQ(ImGui::GetCurrentContext(), nullptr);
  EXPECT_EQ(Dx11Handler::HandleWindowMessage(nullptr, wm::kLeftButtonDown, 0, 0), 0);
}

TEST_F(WindowMessageTest, QueuedMessagesReachTheGuiInOrderWhenApplied) {
  Dx11Handler::QueueWindowMessage(wm::kMouseMove, 0, MakeLParam(10, 20));
  Dx11Handler::QueueWindowMessage(wm::kLeftButtonDown, 0, 0);
  Dx11Handler::QueueWindowMessage(wm::kChar, 'x', 0);
  Dx11Handler::QueueWindowMessage(wm::kMouseMove, 0, MakeLParam(30, 40));
  EXPECT_FALSE(Io().MouseDown[0]);
  Dx11Handler::ApplyQueuedWindowMessages();
  EXPECT_TRUE(Io().MouseDown[0]);
  EXPECT_EQ(Io().MousePos.x, 30.0f);
  EXPECT_EQ(Io().MousePos.y, 40.0f);
  ASSERT_EQ(Io().InputQueueCharacters.Size, 1);
  // Applying again finds nothing new.
  Io().MouseDown[0] = false;
  Dx11Handler::ApplyQueuedWindowMessages();
  EXPECT_FALSE(Io().MouseDown[0]);
}

TEST(WindowMessageQueueTest, DropsWhenFullAndKeepsOrderAcrossTheWrap) {
  static WindowMessageQueue queue;  // large: not on the stack
  WindowMessage popped;
  EXPECT_FALSE(queue.Pop(&popped));
  for (std::uint32_t i = 0; i < WindowMessageQueue::kCapacity; ++i) ASSERT_TRUE(queue.Push({i, i, 0}));
  EXPECT_FALSE(queue.Push({99999, 0, 0}));
  for (std::uint32_t i = 0; i < 10; ++i) {
    ASSERT_TRUE(queue.Pop(&popped));
    EXPECT_EQ(popped.message, i);
  }
  for (std::uint32_t i = 0; i < 10; ++i) ASSERT_TRUE(queue.Push({100000 + i, 0, 0}));
  EXPECT_FALSE(queue.Push({0, 0, 0}));
  std::uint32_t expected = 10;
  std::uint32_t count = 0;
  while (queue.Pop(&popped)) {
    const std::uint32_t want =
        expected < WindowMessageQueue::kCapacity ? expected : 100000 + expected - WindowMessageQueue::kCapacity;
    ASSERT_EQ(popped.message, want);
    ++expected;
    ++count;
  }
  EXPECT_EQ(count, WindowMessageQueue::kCapacity);
}

TEST(WindowMessageQueueTest, OneProducerOneConsumerLoseNothingAndKeepOrder) {
  static WindowMessageQueue queue;
  constexpr std::uint32_t kMessages = 200000;
  std::thread producer([] {
    for (std::uint32_t i = 0; i < kMessages; ++i) {
      while (!queue.Push({i, i * 3u, static_cast<std::intptr_t>(i) * 7})) std::this_thread::yield();
    }
  });
  std::uint32_t next = 0;
  while (next < kMessages) {
    WindowMessage popped;
    if (!queue.Pop(&popped)) {
      std::this_thread::yield();
      continue;
    }
    ASSERT_EQ(popped.message, next);
    ASSERT_EQ(popped.wParam, next * 3u);
    ASSERT_EQ(popped.lParam, static_cast<std::intptr_t>(next) * 7);
    ++next;
  }
  producer.join();
}

TEST(KeyMapTest, NamedKeysMapToVirtualKeyCodes) {
  HeadlessImGui gui;
  int dummy = 0;
  Dx11Handler::ConfigureImGui(&dummy);
  const ImGuiIO& io = ImGui::GetIO();
  const std::pair<ImGuiKey, int> expected[] = {
      {ImGuiKey_Tab, 9},        {ImGuiKey_LeftArrow, 37}, {ImGuiKey_RightArrow, 39}, {ImGuiKey_UpArrow, 38},
      {ImGuiKey_DownArrow, 40}, {ImGuiKey_PageUp, 33},    {ImGuiKey_PageDown, 34},   {ImGuiKey_Home, 36},
      {ImGuiKey_End, 35},       {ImGuiKey_Delete, 46},    {ImGuiKey_Backspace, 8},   {ImGuiKey_Enter, 13},
      {ImGuiKey_Escape, 27},    {ImGuiKey_A, 65},         {ImGuiKey_C, 67},          {ImGuiKey_V, 86},
      {ImGuiKey_X, 88},         {ImGuiKey_Y, 89},         {ImGuiKey_Z, 90}};
  for (const auto& [key, code] : expected) EXPECT_EQ(io.KeyMap[key], code) << key;
  EXPECT_EQ(io.ImeWindowHandle, &dummy);
  EXPECT_TRUE(io.BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset);
}

TEST(ProjectionTest, DisplayMapsToClipSpaceWithYDown) {
  float m[16];
  Dx11Handler::ProjectionMatrix(0.0f, 0.0f, 800.0f, 600.0f, m);
  const float expected[16] = {2.0f / 800.0f, 0, 0, 0, 0, -2.0f / 600.0f, 0, 0, 0, 0, 0.5f, 0, -1.0f, 1.0f, 0.5f, 1.0f};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(m[k], expected[k]) << k;
  // Row vector (x, y, 0, 1) times the matrix: the corners of the display.
  auto clip = [&](float x, float y) { return std::pair{x * m[0] + m[12], y * m[5] + m[13]}; };
  EXPECT_EQ(clip(0, 0), (std::pair{-1.0f, 1.0f}));
  EXPECT_EQ(clip(800, 600), (std::pair{1.0f, -1.0f}));
}

TEST(ScissorTest, ClipRectanglesTruncateTowardZero) {
  struct Case {
    float x1, y1, x2, y2, ox, oy;
    Dx11Handler::ScissorRect expected;
  };
  const Case cases[] = {
      {10.9f, 20.5f, 99.9f, 40.0f, 0, 0, {10, 20, 99, 40}},
      {-0.5f, -3.7f, 5.0f, 5.0f, 0, 0, {0, -3, 5, 5}},
      {110.0f, 220.0f, 130.5f, 240.0f, 100.0f, 200.0f, {10, 20, 30, 40}},
      {0, 0, 3e9f, -3e9f, 0, 0, {0, 0, INT32_MAX, INT32_MIN}},
  };
  for (const Case& c : cases) {
    const Dx11Handler::ScissorRect r = Dx11Handler::ScissorFromClip(c.x1, c.y1, c.x2, c.y2, c.ox, c.oy);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
  }
}

TEST(BufferGrowthTest, AnEqualTotalFitsOneMoreDoesNot) {
  EXPECT_TRUE(Dx11Handler::NeedsNewBuffer(false, 5000, 0));
  EXPECT_FALSE(Dx11Handler::NeedsNewBuffer(true, 5100, 5100));
  EXPECT_TRUE(Dx11Handler::NeedsNewBuffer(true, 5100, 5101));
  EXPECT_FALSE(Dx11Handler::NeedsNewBuffer(true, 5100, 10));
}

}  // namespace
