#pragma once
// Plays the simulated game the way a user would: keys through SendInput (so
// the asynchronous key state sees them), the mouse as window messages to the
// game's window, with frames passing between steps.
#include <windows.h>

class Player {
 public:
  explicit Player(HWND window) : m_window(window) {}

  void KeyDown(WORD virtualKey);
  void KeyUp(WORD virtualKey);

  void MoveMouse(int x, int y);
  void Click(int x, int y);
  // Press at one point, move in steps to another, release there.
  void Drag(int fromX, int fromY, int toX, int toY);
  // Clicks a text field, types the text and presses Enter.
  void TypeInto(int x, int y, const char* text);
  // Presses and releases a key through SendInput, held for some frames, so
  // that both the window's messages and the asynchronous key state see it.
  void PressKey(WORD virtualKey);
  // Types letters and digits as key presses (the keyboard, not WM_CHAR).
  void TypeKeys(const char* text);

  // Waits until the game has presented this many more frames.
  void Frames(int count);

  // As a slow game sees a person's hand: every message of the gesture is
  // posted back to back, with no frame between them (the window thread takes
  // them all before the next frame when frames are slow).
  void ClickAtOnce(int x, int y);
  void DragAtOnce(int fromX, int fromY, int toX, int toY);
  // The click's messages taken by the window thread, without waiting for a
  // frame (a minimised game presents none).
  void ClickWithoutFrames(int x, int y);

  // Another program's window in front of the game (vantorel_sim
  // --plain-window); false when it did not come to the front.
  bool OtherWindowInFront();
  // Closes it; the game's window back in front.
  void CloseOtherWindow();
  // A key pressed and released through SendInput without bringing the game
  // to the front first: it goes to whichever window is in front.
  void PressKeyWhereverFocusIs(WORD virtualKey, int heldFrames);
  void KeyDownWhereverFocusIs(WORD virtualKey);
  // Brings the game's window to the front.
  bool GameInFront();

 private:
  void Post(UINT message, WPARAM wParam, LPARAM lParam);
  void PostAt(UINT message, WPARAM wParam, int x, int y);
  void PostOnly(UINT message, WPARAM wParam, int x, int y);
  HWND m_window;
  HANDLE m_otherProcess = nullptr;
  HWND m_otherWindow = nullptr;
  int m_x = 0;
  int m_y = 0;
};
