#pragma once
// How the system gets control inside the game: two game functions detoured
// through the detour engine, and the swap chain's Present entry replaced in
// its table of virtual functions.
#include <atomic>
#include <cstdint>

#include "game/game_memory.h"

// The detour engine's operations; each returns a status, 0 for success.
struct HookEngine {
  std::int32_t (*initialize)() = nullptr;
  std::int32_t (*createHook)(game::Address target, game::Address detour, game::Address* trampoline) = nullptr;
  std::int32_t (*enableHook)(game::Address target) = nullptr;
  std::int32_t (*uninitialize)() = nullptr;
};
extern HookEngine g_hookEngine;

// The replacements put in place by InstallHooks.
struct HookDetours {
  game::Address cameraUpdate = 0;
  game::Address visualEnvUpdate = 0;
  game::Address present = 0;
};
extern HookDetours g_hookDetours;

// Trampolines that run the game's own functions; set before their hooks are
// enabled, so a detour never sees them unset. C names, for the assembly.
extern "C" game::Address g_cameraUpdateTrampoline;
extern "C" game::Address g_visualEnvUpdateTrampoline;
// Present as it was before the replacement. Stored before the table entry
// changes, so a Present already in the detour finds it.
extern std::atomic<game::Address> g_savedPresent;

// Present's place in the swap chain's table of virtual functions.
constexpr int kPresentEntry = 8;

void InstallHooks();
void RemoveHooks();
// Creates a hook and, only if that worked, enables it. Failures are silent:
// the hook is simply absent. The label is for the reader of the code.
void CreateAndEnableHook(const char* label, game::Address target, game::Address detour, game::Address* trampoline);
// Replaces entry index of the object's table of virtual functions and
// returns the entry that was there. Writes only once the protection change
// has succeeded; otherwise returns the entry that stays.
game::Address SwapVirtualSlot(game::Address object, game::Address entry, int index);
