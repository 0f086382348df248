/*
 * Marks each key whose press began while the game lacked the focus and ignores that press until
 * the key is released, which clears the mark.
 */
#include "base/focused_keys.h"

#include "base/platform.h"

bool FocusedKeys::Down(int virtualKey) {
  if (virtualKey < 0 || virtualKey >= 256) return false;
  const std::size_t key = static_cast<std::size_t>(virtualKey);
  if (!g_platform.keyDown(virtualKey)) {
    m_begunElsewhere.reset(key);
    return false;
  }
  if (g_platform.gameHasFocus != nullptr && !g_platform.gameHasFocus()) {
    m_begunElsewhere.set(key);
    return false;
  }
  return !m_begunElsewhere.test(key);
}
