// The library's entry point: starts the worker thread and nothing else.
#include <windows.h>

#include "app/application.h"
#include "app/game_steps.h"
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
  if (reason == DLL_PROCESS_ATTACH) CreateThread(nullptr, 0, &WorkerThread, module, 0, nullptr);
  return TRUE;
}
