#pragma once
// What the bare form does on the user's desktop, which differs between
// systems: on Windows it opens the web map in the default browser and keeps
// a console window made for it open until a key is pressed; on Linux it
// does neither (win/desktop_win.cpp, posix/desktop_posix.cpp).
#include <filesystem>

namespace vmap {

// Whether names are Windows names: a backslash separates folders and a
// double quote is never part of a name.
bool WindowsNames();

// Opens `page` in the default browser; false when the system would not.
bool OpenInBrowser(const std::filesystem::path& page);

// Whether the console was made for this process alone and a key can be
// read from it (WaitsForKey): started from Explorer, not from a shell nor
// with its input redirected. Never on Linux.
bool ConsoleIsOwn();

// Waits for a key when ConsoleIsOwn, so the user reads what was said before
// the window closes.
void WaitForKeyIfOwnConsole();

// Whether to wait for a key before exiting: only when the console was made
// for this process alone (started from Explorer, the window closes as it
// exits) and a key can be read from it. The decision alone, free of any
// system (desktop.cpp), for WaitForKeyIfOwnConsole.
bool WaitsForKey(unsigned long processesOnConsole, bool inputIsConsole);

}  // namespace vmap
