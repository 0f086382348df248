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
  input.ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(1, &input, sizeof input);
}

void Player::Post(UINT message, WPARAM wParam, int x, int y) {
  PostMessageA(m_window, message, wParam, MAKELPARAM(x, y));
}

void Player::Frames(int count) { SimWaitFrames(count, 20000); }

void Player::MoveMouse(int x, int y) {
  m_x = x;
  m_y = y;
  Post(WM_MOUSEMOVE, 0, x, y);
  Frames(2);
}

void Player::Click(int x, int y) {
  MoveMouse(x, y);
  Post(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
  Frames(3);
  Post(WM_LBUTTONUP, 0, x, y);
  Frames(3);
}

void Player::Drag(int fromX, int fromY, int toX, int toY) {
  MoveMouse(fromX, fromY);
  Post(WM_LBUTTONDOWN, MK_LBUTTON, fromX, fromY);
  Frames(3);
  const int steps = 8;
  for (int i = 1; i <= steps; ++i) {
    const int x = fromX + (toX - fromX) * i / steps;
    const int y = fromY + (toY - fromY) * i / steps;
    Post(WM_MOUSEMOVE, MK_LBUTTON, x, y);
    Frames(2);
  }
  Frames(3);
  Post(WM_LBUTTONUP, 0, toX, toY);
  Frames(3);
  m_x = toX;
  m_y = toY;
}

void Player::TypeInto(int x, int y, const char* text) {
  Click(x, y);
  for (const char* c = text; *c != '\0'; ++c) {
    PostMessageA(m_window, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(*c)), 0);
    Frames(2);
  }
  PostMessageA(m_window, WM_KEYDOWN, VK_RETURN, 0);
  Frames(3);
  PostMessageA(m_window, WM_KEYUP, VK_RETURN, 0);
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
    const char upper = (*c >= 'a' && *c <= 'z') ? static_cast<char>(*c - 'a' + 'A') : *c;
    PressKey(static_cast<WORD>(static_cast<unsigned char>(upper)));
  }
}
