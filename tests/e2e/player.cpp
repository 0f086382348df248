/*
 * Drives the game's window as a user would for end-to-end tests. Keys go through SendInput and
 * presses are confirmed through the asynchronous key state. Mouse input and text go as posted
 * window messages, each waited on with SimWaitWindowMessages, and SimWaitFrames lets frames pass
 * between steps so a press and its release land in different frames. The AtOnce and WithoutFrames
 * variants post a gesture back to back instead. OtherWindowInFront, CloseOtherWindow and
 * GameInFront move the foreground between the game and a second copy of this program.
 */
#include "player.h"

#include <cstdio>

#include "sim_api.h"

void Player::KeyDown(WORD virtualKey) {
  // Keys go to the foreground window. Without a window manager another
  // program's window can hold the foreground, so take it back and make sure
  // the system saw the key go down before going on.
  for (int attempt = 0; attempt < 5; ++attempt) {
    SetForegroundWindow(m_window);
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    SendInput(1, &input, sizeof input);
    for (int wait = 0; wait < 20; ++wait) {
      if (GetAsyncKeyState(virtualKey) & 0x8000) return;
      Sleep(10);
    }
    std::fprintf(stderr, "  (key 0x%X not seen down, sending it again)\n", virtualKey);
  }
}

void Player::KeyUp(WORD virtualKey) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  // The release is not confirmed, unlike the press.
  input.ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(1, &input, sizeof input);
}

// Each message is taken by the game's window thread before the frames that
// follow are counted: on a loaded machine that thread can lag, and a press and
// a release reaching the GUI in one frame would make no click.
void Player::Post(UINT message, WPARAM wParam, LPARAM lParam) {
  PostMessageA(m_window, message, wParam, lParam);
  // A timeout is only logged, and the caller goes on.
  if (!SimWaitWindowMessages(m_window, 20000)) std::fprintf(stderr, "  (the game's window took no message for 20 s)\n");
}

void Player::PostAt(UINT message, WPARAM wParam, int x, int y) { Post(message, wParam, MAKELPARAM(x, y)); }

void Player::Frames(int count) { SimWaitFrames(count, 20000); }

void Player::MoveMouse(int x, int y) {
  m_x = x;
  m_y = y;
  PostAt(WM_MOUSEMOVE, 0, x, y);
  Frames(2);
}

void Player::Click(int x, int y) {
  MoveMouse(x, y);
  PostAt(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
  // Three frames pass between press and release so the GUI sees them in different frames.
  Frames(3);
  PostAt(WM_LBUTTONUP, 0, x, y);
  Frames(3);
}

void Player::Drag(int fromX, int fromY, int toX, int toY) {
  MoveMouse(fromX, fromY);
  PostAt(WM_LBUTTONDOWN, MK_LBUTTON, fromX, fromY);
  Frames(3);
  const int steps = 8;
  for (int i = 1; i <= steps; ++i) {
    // The steps use integer division: from 0 to 100, step 1 lands at 12 and step 8 exactly at 100.
    const int x = fromX + (toX - fromX) * i / steps;
    const int y = fromY + (toY - fromY) * i / steps;
    PostAt(WM_MOUSEMOVE, MK_LBUTTON, x, y);
    Frames(2);
  }
  Frames(3);
  PostAt(WM_LBUTTONUP, 0, toX, toY);
  Frames(3);
  m_x = toX;
  m_y = toY;
}

void Player::TypeInto(int x, int y, const char* text) {
  Click(x, y);
  for (const char* c = text; *c != '\0'; ++c) {
    // The cast through unsigned char keeps bytes above 127 from being sign-extended.
    Post(WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(*c)), 0);
    Frames(2);
  }
  // Enter is posted as window messages, not sent through SendInput, so the asynchronous key state
  // never sees it.
  Post(WM_KEYDOWN, VK_RETURN, 0);
  Frames(3);
  Post(WM_KEYUP, VK_RETURN, 0);
  Frames(3);
}

void Player::PressKey(WORD virtualKey) {
  KeyDown(virtualKey);
  Frames(4);
  KeyUp(virtualKey);
  Frames(2);
}

void Player::TypeKeys(const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    // Letter virtual keys equal the uppercase ASCII codes, so lowercase letters are raised. Other
    // characters are passed unchanged as key codes.
    const char upper = (*c >= 'a' && *c <= 'z') ? static_cast<char>(*c - 'a' + 'A') : *c;
    PressKey(static_cast<WORD>(static_cast<unsigned char>(upper)));
  }
}

void Player::PostOnly(UINT message, WPARAM wParam, int x, int y) {
  PostMessageA(m_window, message, wParam, MAKELPARAM(x, y));
}

void Player::ClickAtOnce(int x, int y) {
  ClickWithoutFrames(x, y);
  Frames(4);
}

void Player::ClickWithoutFrames(int x, int y) {
  // All three messages are queued before a single wait, so the window thread may take them within
  // one frame.
  PostOnly(WM_MOUSEMOVE, 0, x, y);
  PostOnly(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
  PostOnly(WM_LBUTTONUP, 0, x, y);
  if (!SimWaitWindowMessages(m_window, 20000)) std::fprintf(stderr, "  (the game's window took no message for 20 s)\n");
  m_x = x;
  m_y = y;
}

void Player::DragAtOnce(int fromX, int fromY, int toX, int toY) {
  PostOnly(WM_MOUSEMOVE, 0, fromX, fromY);
  PostOnly(WM_LBUTTONDOWN, MK_LBUTTON, fromX, fromY);
  const int steps = 8;
  for (int i = 1; i <= steps; ++i) {
    PostOnly(WM_MOUSEMOVE, MK_LBUTTON, fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
  }
  PostOnly(WM_LBUTTONUP, 0, toX, toY);
  if (!SimWaitWindowMessages(m_window, 20000)) std::fprintf(stderr, "  (the game's window took no message for 20 s)\n");
  m_x = toX;
  m_y = toY;
  Frames(5);
}

bool Player::OtherWindowInFront() {
  char program[MAX_PATH];
  GetModuleFileNameA(nullptr, program, sizeof program);
  char commandLine[MAX_PATH + 32];
  // Starts a second copy of this executable with --plain-window.
  std::snprintf(commandLine, sizeof commandLine, "\"%s\" --plain-window", program);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "  (cannot start another program: error %lu)\n", GetLastError());
    return false;
  }
  CloseHandle(process.hThread);
  // The handle is kept for CloseOtherWindow even when this returns false.
  m_otherProcess = process.hProcess;
  // Polls for up to about 10 s for the window by class and title, then tries for up to about 5 s
  // to bring it to the front.
  for (int wait = 0; wait < 1000 && m_otherWindow == nullptr; ++wait) {
    m_otherWindow = FindWindowA("AnotherProgram", kSimOtherWindowTitle);
    if (m_otherWindow == nullptr) Sleep(10);
  }
  if (m_otherWindow == nullptr) return false;
  for (int attempt = 0; attempt < 500; ++attempt) {
    SetForegroundWindow(m_otherWindow);
    if (GetForegroundWindow() == m_otherWindow) return true;
    Sleep(10);
  }
  return false;
}

void Player::CloseOtherWindow() {
  if (m_otherProcess == nullptr) return;
  if (m_otherWindow != nullptr) PostMessageA(m_otherWindow, WM_CLOSE, 0, 0);
  // The program gets 10 s to exit after WM_CLOSE before it is terminated.
  if (WaitForSingleObject(m_otherProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(m_otherProcess, 1);
  CloseHandle(m_otherProcess);
  m_otherProcess = nullptr;
  m_otherWindow = nullptr;
  // The result of bringing the game back is ignored.
  GameInFront();
}

bool Player::GameInFront() {
  for (int attempt = 0; attempt < 500; ++attempt) {
    SetForegroundWindow(m_window);
    if (GetForegroundWindow() == m_window) return true;
    Sleep(10);
  }
  return false;
}

void Player::KeyDownWhereverFocusIs(WORD virtualKey) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  SendInput(1, &input, sizeof input);
  // Waits up to 2 s for the key to show down, with no retry and no change of foreground.
  for (int wait = 0; wait < 200 && (GetAsyncKeyState(virtualKey) & 0x8000) == 0; ++wait) Sleep(10);
}

void Player::PressKeyWhereverFocusIs(WORD virtualKey, int heldFrames) {
  KeyDownWhereverFocusIs(virtualKey);
  Frames(heldFrames);
  // No frames are waited for after the release.
  KeyUp(virtualKey);
}
