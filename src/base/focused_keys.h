#pragma once
// Keys as the game's own: a key counts only while the game has the focus,
// and only for a press that began while it had it. A key held down in
// another program, and still held when the game comes to the front, does not
// count until it is pressed again.
#include <bitset>

class FocusedKeys {
 public:
  // Whether the key (Windows virtual-key code, below 256) is down for the game now.
  bool Down(int virtualKey);

 private:
  std::bitset<256> m_begunElsewhere;
};
