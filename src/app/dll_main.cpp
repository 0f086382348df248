// The library's entry point: starts the worker thread and nothing else.
#include <windows.h>

#include <cstdlib>

#include "app/application.h"
#include "app/game_steps.h"
#include "base/platform_win.h"
#include "game/game_calls_win.h"

namespace {

DWORD WINAPI WorkerThread(LPVOID argument) {
  HMODULE* moduleArgument = static_cast<HMODULE*>(argument);
  UseWindowsPlatform();
  game::UseGameBuildCalls();

  void* module = *moduleArgument;
  std::free(moduleArgument);

  // Never freed: the library stays, hooked into the game, until the game ends
  // (or, idle, until then too: a copy that does not run keeps nothing).
  g_application = new Application();
  g_application->m_steps = GameSteps();
  g_application->Run(module);
  return 0;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    HMODULE* moduleArgument = static_cast<HMODULE*>(std::malloc(sizeof(HMODULE)));
    if (moduleArgument == nullptr) return TRUE;
    *moduleArgument = module;
    CreateThread(nullptr, 0, &WorkerThread, moduleArgument, 0, nullptr);
  }
  return TRUE;
}
