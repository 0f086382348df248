/*
 * Checks how the overlay finds the game's window thread, by matching a top-level window's class or
 * title. WindowOnThread puts a real window on a thread of its own, so the thread id that
 * FindGameWindowThread returns can be compared with that thread's id. The second test points
 * g_logSink at a temporary file and checks that, with no such window, InstallMessageHook returns
 * null and writes one warning line.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "base/log.h"
#include "overlay/overlay_win.h"

namespace {

// A top-level window of this process, created and destroyed on its own thread.
class WindowOnThread {
 public:
  WindowOnThread(const char* className, const char* title) : m_className(className), m_title(title) {
    // Both events are manual-reset and start unsignalled: m_ready releases the constructor once
    // the window exists or creation failed, and m_finish tells the thread to tear down.
    m_ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_finish = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_thread = CreateThread(nullptr, 0, &Run, this, 0, &m_threadId);
    // m_window is written by the other thread, so Created() only means something after this wait
    // has returned.
    WaitForSingleObject(m_ready, 10000);
  }
  ~WindowOnThread() {
    // A window must be destroyed by the thread that created it, so the destructor signals that
    // thread and joins it rather than calling DestroyWindow itself.
    SetEvent(m_finish);
    WaitForSingleObject(m_thread, 10000);
    CloseHandle(m_thread);
    CloseHandle(m_ready);
    CloseHandle(m_finish);
  }
  DWORD ThreadId() const { return m_threadId; }
  bool Created() const { return m_window != nullptr; }

 private:
  static DWORD WINAPI Run(LPVOID self) {
    auto* me = static_cast<WindowOnThread*>(self);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = &DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = me->m_className.c_str();
    RegisterClassA(&windowClass);
    me->m_window = CreateWindowA(me->m_className.c_str(), me->m_title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                 nullptr, nullptr, windowClass.hInstance, nullptr);
    SetEvent(me->m_ready);
    WaitForSingleObject(me->m_finish, INFINITE);
    if (me->m_window != nullptr) DestroyWindow(me->m_window);
    UnregisterClassA(me->m_className.c_str(), windowClass.hInstance);
    return 0;
  }

  std::string m_className;
  std::string m_title;
  HANDLE m_ready = nullptr;
  HANDLE m_finish = nullptr;
  HANDLE m_thread = nullptr;
  DWORD m_threadId = 0;
  HWND m_window = nullptr;
};

TEST(GameWindowTest, ClassComesFirstThenTheTitleWithTheTrademarkSign) {
  EXPECT_EQ(FindGameWindowThread(), 0u);
  {
    const WindowOnThread plainTitle("VantorelOtherWindow", "Battlefield 3");
    ASSERT_TRUE(plainTitle.Created());
    EXPECT_EQ(FindGameWindowThread(), 0u);

    const WindowOnThread titled("VantorelTitledWindow", "Battlefield 3\x99");
    ASSERT_TRUE(titled.Created());
    EXPECT_EQ(FindGameWindowThread(), titled.ThreadId());

    const WindowOnThread byClass("Battlefield 3", "Some title");
    ASSERT_TRUE(byClass.Created());
    EXPECT_EQ(FindGameWindowThread(), byClass.ThreadId());
  }
  // All three windows were destroyed on leaving the scope, so the search comes back empty again.
  EXPECT_EQ(FindGameWindowThread(), 0u);
}

TEST(GameWindowTest, NoWindowNoHookAndAWarning) {
  std::FILE* stream = std::tmpfile();
  const LogSink saved = g_logSink;
  g_logSink.stream = stream;
  g_logSink.setColour = nullptr;
  EXPECT_EQ(InstallMessageHook(nullptr), nullptr);
  g_logSink = saved;
  std::rewind(stream);
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, stream), nullptr);
  std::fclose(stream);
  EXPECT_STREQ(line, "Could not find window thread handle\n");
}

}  // namespace
