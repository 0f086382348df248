/*
 * True only when one process holds the console and input reads it.
 */
#include "platform/desktop.h"

namespace vmap {

bool WaitsForKey(unsigned long processesOnConsole, bool inputIsConsole) {
  return processesOnConsole == 1 && inputIsConsole;
}

}  // namespace vmap
