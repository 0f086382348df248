#pragma once
// How the system gets control inside the game: two game functions detoured
// through the detour engine, and the swap chain's Present entry replaced in
// its table of virtual functions. The library stays until the game ends, so
// nothing here is ever taken out again.
#include <atomic>
#include <cstdint>

#include "base/game_memory.h"
#include "base/result.h"

// The detour engine's operations; a failure's cause is what the log says.
struct HookEngine {
  Result (*initialize)() = nullptr;
  Result (*createHook)(game::Address target, game::Address detour, game::Address* trampoline) = nullptr;
  Result (*enableHook)(game::Address target) = nullptr;
};
extern HookEngine g_hookEngine;

// The replacements put in place by InstallHooks.
struct HookDetours {
  game::Address cameraUpdate = 0;
  game::Address visualEnvUpdate = 0;
  game::Address present = 0;
};
extern HookDetours g_hookDetours;

// What the detours hand on to the components above the game bridge. The
// composition root fills it before the hooks are installed; an empty entry
// does nothing.
struct HookCalls {
  // The game's camera matrix, about to be applied (CameraUpdate).
  void (*writeCameraTransform)(float* matrix) = nullptr;
  // Whether the fog value is to be zeroed after each visual-environment update.
  bool (*fogDisabled)() = nullptr;
  // At the start of every Present of the game's swap chain, test presents
  // left out: the capture first, so no tile shows the panel, then the
  // overlay's frame.
  void (*tileCapture)() = nullptr;
  // The swap chain being presented, as Present received it.
  void (*drawOverlay)(void* swapChain) = nullptr;
};
extern HookCalls g_hookCalls;

// Trampolines that run the game's own functions; set before their hooks are
// enabled, so a detour never sees them unset. C names, for the assembly.
extern "C" game::Address g_cameraUpdateTrampoline;
extern "C" game::Address g_visualEnvUpdateTrampoline;
// Present as it was before the replacement. Stored before the table entry
// changes, so a Present already in the detour finds it.
extern std::atomic<game::Address> g_savedPresent;

void InstallHooks();
// Creates a hook and, only if that worked, enables it. A failure is logged as
// "Could not hook <name>: <cause>" and the hook is absent.
void CreateAndEnableHook(const char* name, game::Address target, game::Address detour, game::Address* trampoline);
// Replaces entry index of the object's table of virtual functions and
// returns the entry that was there. Writes only once the protection change
// has succeeded; otherwise returns the entry that stays.
game::Address SwapVirtualSlot(game::Address object, game::Address entry, int index);
