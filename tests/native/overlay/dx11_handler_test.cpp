/*
 * Tests how game window messages become Dear ImGui input, and the helpers around that. Direct
 * handling through HandleWindowMessage is checked against a fresh HeadlessImGui context in each
 * fixture test. Queued messages go in through QueueWindowMessage or HookedWindowMessage.
 * ApplyWindowMessagesForFrame then releases them so that one fast gesture plays out over several
 * frames, while ApplyAllWindowMessages drains everything at once. Further tests cover the ring
 * WindowMessageQueue on its own, the key map, the projection matrix, scissor rectangles and the
 * buffer-growth rule.
 */
#include "overlay/dx11_handler.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <thread>
#include <vector>

#include "overlay/headless_imgui.h"

namespace {

namespace wm = window_message;

// Packs x into the low word and y into the high word, each masked to 16 bits, so negatives become
// two's-complement words: (-5, 20) gives 0x0014FFFB, and (32767, -32768) gives 0x80007FFF.
std::intptr_t MakeLParam(int low, int high) {
  return static_cast<std::intptr_t>((static_cast<std::uint32_t>(high & 0xFFFF) << 16) |
                                    static_cast<std::uint32_t>(low & 0xFFFF));
}
// The delta is cut to 16 bits and shifted into the high word: 120 gives 0x00780000 and -120 gives
// 0xFF880000, which leaves the low word free for key-state bits.
std::uintptr_t WheelWParam(int delta) { return static_cast<std::uintptr_t>(static_cast<std::uint16_t>(delta)) << 16; }

// The m_gui member makes its context current before each test body runs, and the handler is always
// given a null window handle.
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
    // Only the button just pressed may be down; the other two must stay up.
    for (int b = 0; b < 3; ++b) EXPECT_EQ(Io().MouseDown[b], b == c.button);
    EXPECT_EQ(Handle(c.up), 1);
    for (int b = 0; b < 3; ++b) EXPECT_FALSE(Io().MouseDown[b]);
  }
}

// The expected coordinates show each word is read as a signed 16-bit value, not as an unsigned
// one.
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
  // Per these cases only the sign counts: 240 and 120 both give +1, while zero and any negative
  // delta give -1.
  const Case cases[] = {{240, 1.0f}, {120, 1.0f}, {-120, -1.0f}, {0, -1.0f}, {-32768, -1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delta);
    Io().MouseWheel = 0.0f;
    // Key-state bits in the low word do not matter.
    EXPECT_EQ(Handle(wm::kMouseWheel, WheelWParam(c.delta) | 0x0008), 1);
    EXPECT_EQ(Io().MouseWheel, c.change);
  }
  // The wheel adds up instead of being overwritten: two notches of 120 in one frame give 2.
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

  // Snapshot all 512 entries, so a code of 256 or more is proven to write nowhere while still
  // returning 1.
  bool before[512];
  for (int k = 0; k < 512; ++k) before[k] = Io().KeysDown[k];
  EXPECT_EQ(Handle(wm::kKeyDown, 300), 1);
  EXPECT_EQ(Handle(wm::kKeyDown, 256), 1);
  EXPECT_EQ(Handle(wm::kKeyUp, 300), 1);
  for (int k = 0; k < 512; ++k) EXPECT_EQ(Io().KeysDown[k], before[k]) << k;
}

// Code 0 and 0x10000 are acknowledged but not queued; only 'A' and 0xE9 reach the input queue, in
// order.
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

// Double-click messages count as presses, SysKeyDown counts as a key press, and the 'F' wParam is
// ignored for mouse buttons.
TEST_F(WindowMessageTest, DoubleClicksPressAndAltCombinationsAreKeys) {
  struct Case {
    std::uint32_t message;
    int button;  // -1: a key
    std::uint32_t release;
  };
  const Case cases[] = {{wm::kLeftButtonDoubleClick, 0, wm::kLeftButtonUp},
                        {wm::kRightButtonDoubleClick, 1, wm::kRightButtonUp},
                        {wm::kMiddleButtonDoubleClick, 2, wm::kMiddleButtonUp},
                        {wm::kSysKeyDown, -1, wm::kSysKeyUp}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(Handle(c.message, 'F'), 1);
    if (c.button >= 0) {
      EXPECT_TRUE(Io().MouseDown[c.button]);
    } else {
      EXPECT_TRUE(Io().KeysDown['F']);
    }
    EXPECT_EQ(Handle(c.release, 'F'), 1);
    EXPECT_FALSE(Io().MouseDown[0] || Io().MouseDown[1] || Io().MouseDown[2] || Io().KeysDown['F']);
  }
}

TEST_F(WindowMessageTest, OtherMessagesChangeNothing) {
  // WM_SYSCHAR is an Alt combination's character: it types nothing.
  const std::uint32_t ignored[] = {wm::kSysChar, 0x0000, 0x0010, 0x020B, 0x0103};
  Io().MousePos = ImVec2(1.0f, 2.0f);
  for (std::uint32_t message : ignored) {
    SCOPED_TRACE(message);
    // Every one of these returns 0, so the caller knows the message was not taken.
    EXPECT_EQ(Handle(message, 'A', MakeLParam(50, 60)), 0);
  }
  EXPECT_FALSE(Io().MouseDown[0] || Io().MouseDown[1] || Io().MouseDown[2]);
  EXPECT_FALSE(Io().KeysDown['A']);
  EXPECT_EQ(Io().MousePos.x, 1.0f);
  EXPECT_EQ(Io().MouseWheel, 0.0f);
  EXPECT_EQ(Io().InputQueueCharacters.Size, 0);
}

// No fixture here, so no context exists; this also checks that the HeadlessImGui destructors in
// earlier tests restored a null current context.
TEST(WindowMessageWithoutGui, NothingHappensWithoutAContext) {
  ASSERT_EQ(ImGui::GetCurrentContext(), nullptr);
  EXPECT_EQ(Dx11Handler::HandleWindowMessage(nullptr, wm::kLeftButtonDown, 0, 0), 0);
}

// What the GUI saw in one frame of a slow game, after that frame's messages.
struct SeenFrame {
  bool down;
  bool clicked;
  bool released;
  ImVec2 position;
  ImVec2 clickedAt;
  ImVec2 dragDelta;
  bool enterDown;
  // Counted before NewFrame, so this holds exactly what this frame's messages queued.
  int characters;
  bool buttonPressed;
};

// Each test gets its own context through the inherited m_gui, plus an empty message queue.
class QueuedInputTest : public WindowMessageTest {
 protected:
  void SetUp() override {
    // Nothing left over from another test.
    Dx11Handler::ApplyAllWindowMessages();
  }
  void Queue(std::uint32_t message, std::uintptr_t wParam, int x, int y) {
    Dx11Handler::QueueWindowMessage(message, wParam, MakeLParam(x, y));
  }
  // One GUI frame: that frame's messages, then a window with a 100 x 100
  // button at (0, 0).
  SeenFrame Frame() {
    // Messages have to be applied before NewFrame, or the frame would read the previous frame's
    // input.
    Dx11Handler::ApplyWindowMessagesForFrame();
    SeenFrame seen = {};
    seen.characters = Io().InputQueueCharacters.Size;
    m_gui.Frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
      ImGui::SetNextWindowSize(ImVec2(200.0f, 200.0f));
      ImGui::Begin("buttons", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
      // The cursor is forced to the window corner so the button spans (0, 0) to (100, 100), and
      // the test points (50, 50) and (40, 40) fall inside it.
      ImGui::SetCursorScreenPos(ImVec2(0.0f, 0.0f));
      seen.buttonPressed = ImGui::Button("b", ImVec2(100.0f, 100.0f));
      ImGui::End();
      seen.down = Io().MouseDown[0];
      seen.clicked = ImGui::IsMouseClicked(0);
      seen.released = ImGui::IsMouseReleased(0);
      seen.position = Io().MousePos;
      seen.clickedAt = Io().MouseClickedPos[0];
      seen.dragDelta = ImGui::GetMouseDragDelta(0);
      seen.enterDown = Io().KeysDown[13];
    });
    return seen;
  }
  std::vector<SeenFrame> Frames(int count) {
    std::vector<SeenFrame> frames;
    for (int k = 0; k < count; ++k) frames.push_back(Frame());
    return frames;
  }
};

// A slow game takes a move, a press and a release in one batch: the GUI still
// sees the mouse arrive, the button go down, and come up, in three frames,
// and the button under it is pressed.
TEST_F(QueuedInputTest, ClickInOneBatchReachesTheGuiOverThreeFrames) {
  // One idle frame first, so the window exists and the button starts up before anything is queued.
  Frame();
  Queue(wm::kMouseMove, 0, 50, 50);
  Queue(wm::kLeftButtonDown, 1, 50, 50);
  Queue(wm::kLeftButtonUp, 0, 50, 50);
  // Frame 0 takes the move, frame 1 the press, frame 2 the release, and frame 3 has nothing left
  // to take.
  const std::vector<SeenFrame> frames = Frames(4);
  EXPECT_FALSE(frames[0].down);
  EXPECT_EQ(frames[0].position.x, 50.0f);
  EXPECT_TRUE(frames[1].down && frames[1].clicked);
  EXPECT_TRUE(!frames[2].down && frames[2].released);
  int presses = 0;
  for (const SeenFrame& f : frames) presses += f.buttonPressed;
  EXPECT_EQ(presses, 1);
}

// A drag whose moves and release arrive together: it starts where the
// button went down and ends where it came up, not where the next frame found
// the mouse.
TEST_F(QueuedInputTest, DragStartsAndEndsWhereTheButtonChanged) {
  Frame();
  Queue(wm::kMouseMove, 0, 300, 300);
  Queue(wm::kLeftButtonDown, 1, 310, 320);  // the press's own point counts
  // The moves go to (330, 330) through (470, 400), all with the button held.
  for (int k = 1; k <= 8; ++k) Queue(wm::kMouseMove, 1, 310 + 20 * k, 320 + 10 * k);
  Queue(wm::kLeftButtonUp, 0, 520, 430);
  const std::vector<SeenFrame> frames = Frames(4);
  EXPECT_TRUE(frames[1].clicked);
  EXPECT_EQ(frames[1].clickedAt.x, 310.0f);
  EXPECT_EQ(frames[1].clickedAt.y, 320.0f);
  // Every move in one frame; the release waits for the next.
  EXPECT_TRUE(frames[2].down);
  // Frame 2 takes all eight moves, which end at k = 8: x = 310 + 160 = 470, a drag of 470 - 310 =
  // 160 from the press point.
  EXPECT_EQ(frames[2].position.x, 470.0f);
  EXPECT_EQ(frames[2].dragDelta.x, 160.0f);
  EXPECT_TRUE(frames[3].released);
  // The release at (520, 430) gives 520 - 310 = 210 and 430 - 320 = 110, measured from the press
  // and not from the last move.
  EXPECT_EQ(frames[3].dragDelta.x, 210.0f);
  EXPECT_EQ(frames[3].dragDelta.y, 110.0f);
}

TEST_F(QueuedInputTest, DoubleClickIsASecondPress) {
  Frame();
  Queue(wm::kLeftButtonDown, 1, 40, 40);
  Queue(wm::kLeftButtonUp, 0, 40, 40);
  Queue(wm::kLeftButtonDoubleClick, 1, 40, 40);
  Queue(wm::kLeftButtonUp, 0, 40, 40);
  // Each press, the double click included, gets its own frame, so the button reports two presses.
  int clicks = 0, presses = 0;
  for (const SeenFrame& f : Frames(6)) {
    clicks += f.clicked;
    presses += f.buttonPressed;
  }
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(presses, 2);
}

// Keys: one change per frame, and what was typed after a key waits for it.
TEST_F(QueuedInputTest, KeyChangesAndAltCombinationsComeOnePerFrame) {
  Frame();
  Queue(wm::kChar, '7', 0, 0);
  Queue(wm::kKeyDown, 13, 0, 0);
  Queue(wm::kKeyUp, 13, 0, 0);
  Queue(wm::kSysKeyDown, 'F', 0, 0);
  Queue(wm::kSysChar, 'f', 0, 0);
  Queue(wm::kSysKeyUp, 'F', 0, 0);
  std::vector<bool> alt;
  std::vector<SeenFrame> frames;
  for (int k = 0; k < 5; ++k) {
    frames.push_back(Frame());
    alt.push_back(Io().KeysDown['F']);
  }
  EXPECT_TRUE(frames[0].enterDown);
  EXPECT_EQ(frames[0].characters, 1);
  EXPECT_FALSE(frames[1].enterDown);
  // Frame 0 takes '7' and Enter down, frame 1 takes Enter up, frame 2 takes the Alt F down, and
  // frame 3 takes SysChar, which changes nothing, together with F up.
  EXPECT_EQ(alt, (std::vector<bool>{false, false, true, false, false}));
  for (const SeenFrame& f : frames) EXPECT_LE(f.characters, 1);
}

// A hidden panel draws no frames: everything queued is taken at once.
TEST_F(QueuedInputTest, HiddenPanelTakesEverythingAtOnce) {
  Queue(wm::kMouseMove, 0, 10, 20);
  Queue(wm::kLeftButtonDown, 1, 10, 20);
  Queue(wm::kChar, 'x', 0, 0);
  Queue(wm::kMouseMove, 0, 30, 40);
  Queue(wm::kMouseWheel, WheelWParam(120), 0, 0);
  // Everything is applied in queue order: the second move wins the position and the single wheel
  // message gives 1.
  Dx11Handler::ApplyAllWindowMessages();
  EXPECT_TRUE(Io().MouseDown[0]);
  EXPECT_EQ(Io().MousePos.x, 30.0f);
  EXPECT_EQ(Io().MousePos.y, 40.0f);
  EXPECT_EQ(Io().InputQueueCharacters.Size, 1);
  EXPECT_EQ(Io().MouseWheel, 1.0f);
  // Nothing is left for a frame.
  Io().MouseDown[0] = false;
  Dx11Handler::ApplyWindowMessagesForFrame();
  EXPECT_FALSE(Io().MouseDown[0]);
}

// The hook sees a message each time the game's window thread looks at it.
TEST_F(QueuedInputTest, APeekedMessageIsQueuedOnceWhenRemoved) {
  struct Case {
    int code;
    std::uintptr_t removal;
    bool inputActive;
    int queued;
  };
  // Only a removed message with code 0 and active input is queued; a negative code, a peek without
  // removal, or inactive input queue nothing.
  const Case cases[] = {
      {0, wm::kNoRemove, true, 0},
      {0, wm::kRemove, true, 1},
      {-1, wm::kRemove, true, 0},
      {0, wm::kRemove, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " " << c.removal << " " << c.inputActive);
    // Clear characters left by the previous case so each case counts from zero.
    Io().InputQueueCharacters.resize(0);
    Dx11Handler::HookedWindowMessage(c.code, c.removal, c.inputActive, wm::kChar, 'q', 0);
    Dx11Handler::ApplyAllWindowMessages();
    EXPECT_EQ(Io().InputQueueCharacters.Size, c.queued);
  }
  // Peeked, then removed: one character.
  Io().InputQueueCharacters.resize(0);
  Dx11Handler::HookedWindowMessage(0, wm::kNoRemove, true, wm::kChar, 'q', 0);
  Dx11Handler::HookedWindowMessage(0, wm::kRemove, true, wm::kChar, 'q', 0);
  Dx11Handler::ApplyAllWindowMessages();
  EXPECT_EQ(Io().InputQueueCharacters.Size, 1);
}

TEST(WindowMessageQueueTest, DropsWhenFullAndKeepsOrderAcrossTheWrap) {
  // It is static because the object is too large for the stack, which also means its state would
  // carry over if this test ran twice.
  static WindowMessageQueue queue;  // large: not on the stack
  WindowMessage popped;
  EXPECT_FALSE(queue.Pop(&popped));
  for (std::uint32_t i = 0; i < WindowMessageQueue::kCapacity; ++i) ASSERT_TRUE(queue.Push({i, i, 0}));
  // A push into a full queue fails and the message is dropped; it is not overwritten.
  EXPECT_FALSE(queue.Push({99999, 0, 0}));
  for (std::uint32_t i = 0; i < 10; ++i) {
    ASSERT_TRUE(queue.Pop(&popped));
    EXPECT_EQ(popped.message, i);
  }
  // Popping ten slots frees room for exactly ten more pushes, and these wrap past the end of the
  // storage.
  for (std::uint32_t i = 0; i < 10; ++i) ASSERT_TRUE(queue.Push({100000 + i, 0, 0}));
  EXPECT_FALSE(queue.Push({0, 0, 0}));
  std::uint32_t expected = 10;
  std::uint32_t count = 0;
  while (queue.Pop(&popped)) {
    // The first kCapacity - 10 pops are the old messages 10 and up; once expected reaches
    // kCapacity, the values go on to 100000, 100001 and so on.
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
  // The producer retries a full queue and the consumer retries an empty one, so neither side skips
  // a message.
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
    // Every field is checked, so a torn or reordered slot would show up.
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
  // The address of dummy is only passed through; the test checks that it becomes ImeWindowHandle.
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
  // Worked example: x = 800 gives 800 × 2/800 - 1 = 1, and y = 600 gives 600 × -2/600 + 1 = -1;
  // the translation sits in m[12] and m[13], and z is mapped to 0.5.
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
  // The offset is subtracted (110 - 100 = 10), fractions are truncated toward zero (-3.7 gives
  // -3), and 3e9 is clamped to the int32 limits.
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
  // Per the cases: with false a new buffer is always needed; with true and 5100, a request of 5100
  // or 10 fits but 5101 does not.
  EXPECT_TRUE(Dx11Handler::NeedsNewBuffer(false, 5000, 0));
  EXPECT_FALSE(Dx11Handler::NeedsNewBuffer(true, 5100, 5100));
  EXPECT_TRUE(Dx11Handler::NeedsNewBuffer(true, 5100, 5101));
  EXPECT_FALSE(Dx11Handler::NeedsNewBuffer(true, 5100, 10));
}

}  // namespace
