// The library's entry point: starts the worker thread and nothing else.
#include <windows.h>

#include "app/application.h"
#include "app/game_steps.h"
#include "base/platform.h"
#include "base/platform_win.h"
#include "game/game_calls_win.h"

namespace {

// The argument is the library's own module handle.
DWORD WINAPI WorkerThread(LPVOID module) {
  UseWindowsPlatform();
  game::UseGameBuildCalls();

  // Never freed: the library stays, hooked into the game, until the game ends
  // (or, idle, until then too: a copy that does not run keeps nothing).
  Application* application = new Application();
  application->m_steps = GameSteps();
  application->Run(module);
  return 0;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  const HANDLE thread = CreateThread(nullptr, 0, &WorkerThread, module, 0, nullptr);
  if (thread == nullptr) {
    // No console yet, and none is opened under the loader's lock: the line
    // goes to the debugger's output. The game runs on without the library.
    const Result failed = SystemFailure(GetLastError(), "starting the library's thread");
    OutputDebugStringA(("Vantorel stays idle: " + failed.Text() + "\n").c_str());
    return TRUE;
  }
  // The thread runs as long as the game; nothing waits for it.
  CloseHandle(thread);
  return TRUE;
}
