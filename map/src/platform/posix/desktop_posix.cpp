#include "platform/desktop.h"

namespace vmap {

bool WindowsNames() { return false; }

// The path printed is enough on Linux: a terminal user opens it as they
// like, and no window closes under them.
bool OpenInBrowser(const std::filesystem::path&) { return true; }

bool ConsoleIsOwn() { return false; }

void WaitForKeyIfOwnConsole() {}

}  // namespace vmap
