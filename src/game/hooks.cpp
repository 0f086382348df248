/*
 * Installs the game hooks in a fixed order: the detour engine is started, the camera and
 * visual-environment functions are detoured with their trampolines stored, and the swap chain's
 * Present entry is replaced in its table. Engine calls go through g_hookEngine and the replacement
 * addresses come from g_hookDetours, so both must be filled first. A missing engine operation
 * stops installation with an error. g_savedPresent holds the Present that the detour forwards to.
 */
#include "game/hooks.h"

#include <atomic>

#include "base/log.h"
#include "base/platform.h"
#include "game/game_build.h"

HookEngine g_hookEngine;
HookDetours g_hookDetours;
HookCalls g_hookCalls;
extern "C" {
game::Address g_cameraUpdateTrampoline = 0;
game::Address g_visualEnvUpdateTrampoline = 0;
}
std::atomic<game::Address> g_savedPresent{0};

// Opens the four-byte cell for writing, swaps the entry, then restores the old protection. A null
// object or table returns 0 without writing; index 8 reaches table + 32.
game::Address SwapVirtualSlot(game::Address object, game::Address entry, int index) {
  if (object == 0) return 0;
  const game::Address table = game::ReadAddress(object);
  if (table == 0) return 0;
  const game::Address cell = table + static_cast<game::Address>(index) * 4;
  std::uint32_t previous = 0;
  const Result opened = g_platform.protectMemory(cell, 4, kPageExecuteReadWrite, &previous);
  if (!opened.Ok()) {
    LogError("A virtual function is not replaced: %s", opened.Text().c_str());
    // Nothing was written, so the entry still in place is the one returned.
    return game::ReadAddress(cell);
  }
  const game::Address old = game::ReadAddress(cell);
  // One aligned store: a Present running now uses either entry.
  std::atomic_ref<std::uint32_t>(*static_cast<std::uint32_t*>(game::ToPointer(cell)))
      .store(entry, std::memory_order_release);
  std::uint32_t unused = 0;
  // previous holds the protection from before the change; the second out value is not used.
  const Result restored = g_platform.protectMemory(cell, 4, previous, &unused);
  if (!restored.Ok())
    LogWarning("A virtual function is replaced; its table stays writable: %s", restored.Text().c_str());
  return old;
}

void CreateAndEnableHook(const char* name, game::Address target, game::Address detour, game::Address* trampoline) {
  Result hooked = g_hookEngine.createHook(target, detour, trampoline);
  // A hook that was not created is never enabled, and the first failure's cause is the one logged.
  if (hooked.Ok()) hooked = g_hookEngine.enableHook(target);
  if (!hooked.Ok()) LogError("Could not hook %s: %s", name, hooked.Cause().c_str());
}

void InstallHooks() {
  if (g_hookEngine.initialize == nullptr || g_hookEngine.createHook == nullptr || g_hookEngine.enableHook == nullptr) {
    LogError("No detour engine: the game is not hooked");
    return;
  }
  const Result initialized = g_hookEngine.initialize();
  if (!initialized.Ok()) {
    LogError("Could not initialize the detour engine: %s", initialized.Cause().c_str());
    return;
  }

  // A failing detour is logged, and the remaining hooks are still tried.
  CreateAndEnableHook("CameraUpdate", game::address::CameraUpdate, g_hookDetours.cameraUpdate,
                      &g_cameraUpdateTrampoline);
  CreateAndEnableHook("VisualEnvUpdate", game::address::VisualEnvUpdate, g_hookDetours.visualEnvUpdate,
                      &g_visualEnvUpdateTrampoline);

  // Each link is tested for 0 before the next read; with no renderer, swap chain or table, Present
  // is left alone.
  const game::Address renderer = game::Renderer();
  const game::Address swapChain = renderer == 0 ? 0 : game::SwapChain(renderer);
  const game::Address table = swapChain == 0 ? 0 : game::ReadAddress(swapChain);
  if (table == 0) {
    LogWarning("No swap chain: Present is not replaced");
    return;
  }
  const game::Address current = game::ReadAddress(table + game::kPresentEntry * 4);
  // Without this check a second install would save the detour itself as Present, and the detour
  // would then call itself.
  if (current == g_hookDetours.present) return;  // already in place
  // Saved before the swap: a Present that takes the new entry at once must
  // find the old one.
  g_savedPresent.store(current, std::memory_order_release);
  const game::Address old = SwapVirtualSlot(swapChain, g_hookDetours.present, game::kPresentEntry);
  // If the entry changed between the read and the swap, the value actually replaced is kept
  // instead.
  if (old != current) g_savedPresent.store(old, std::memory_order_release);
}
