#include "game/hooks.h"

#include <atomic>

#include "app/log.h"
#include "app/platform.h"
#include "game/game_host.h"

HookEngine g_hookEngine;
HookDetours g_hookDetours;
extern "C" {
game::Address g_cameraUpdateTrampoline = 0;
game::Address g_visualEnvUpdateTrampoline = 0;
}
std::atomic<game::Address> g_savedPresent{0};

namespace {

bool g_engineStarted = false;
// The table whose Present entry was replaced. It belongs to the swap chain's
// class, not to one swap chain, so it is the place to restore even if the
// renderer has changed its swap chain since.
game::Address g_presentTable = 0;

game::Address SwapTableEntry(game::Address table, game::Address entry, int index) {
  const game::Address cell = table + static_cast<game::Address>(index) * 4;
  std::uint32_t previous = 0;
  if (!g_platform.protectMemory(cell, 4, kPageExecuteReadWrite, &previous)) return game::ReadAddress(cell);
  const game::Address old = game::ReadAddress(cell);
  // One aligned store: a Present running now uses either entry.
  std::atomic_ref<std::uint32_t>(*static_cast<std::uint32_t*>(game::ToPointer(cell)))
      .store(entry, std::memory_order_release);
  std::uint32_t unused = 0;
  g_platform.protectMemory(cell, 4, previous, &unused);
  return old;
}

}  // namespace

game::Address SwapVirtualSlot(game::Address object, game::Address entry, int index) {
  if (object == 0) return 0;
  const game::Address table = game::ReadAddress(object);
  if (table == 0) return 0;
  return SwapTableEntry(table, entry, index);
}

void CreateAndEnableHook(const char* /*label*/, game::Address target, game::Address detour, game::Address* trampoline) {
  if (g_hookEngine.createHook(target, detour, trampoline) == 0) g_hookEngine.enableHook(target);
}

void InstallHooks() {
  if (g_hookEngine.initialize == nullptr || g_hookEngine.createHook == nullptr || g_hookEngine.enableHook == nullptr ||
      g_hookEngine.uninitialize == nullptr) {
    LogError("No detour engine: the game is not hooked");
    return;
  }
  const std::int32_t status = g_hookEngine.initialize();
  if (status != 0) {
    LogError("Could not initialize MinHook, error code: 0x%X", static_cast<unsigned>(status));
    return;
  }
  g_engineStarted = true;

  CreateAndEnableHook("Camera Update", game::address::CameraUpdate, g_hookDetours.cameraUpdate,
                      &g_cameraUpdateTrampoline);
  CreateAndEnableHook("VisualEnv Update", game::address::VisualEnvUpdate, g_hookDetours.visualEnvUpdate,
                      &g_visualEnvUpdateTrampoline);

  const game::Address renderer = game::Renderer();
  const game::Address swapChain = renderer == 0 ? 0 : game::SwapChain(renderer);
  const game::Address table = swapChain == 0 ? 0 : game::ReadAddress(swapChain);
  if (table == 0) {
    LogWarning("No swap chain: Present is not replaced");
    return;
  }
  const game::Address current = game::ReadAddress(table + kPresentEntry * 4);
  if (current == g_hookDetours.present) return;  // already in place
  // Saved before the swap: a Present that takes the new entry at once must
  // find the old one.
  g_savedPresent.store(current, std::memory_order_release);
  const game::Address old = SwapVirtualSlot(swapChain, g_hookDetours.present, kPresentEntry);
  if (old != current) g_savedPresent.store(old, std::memory_order_release);
  if (game::ReadAddress(table + kPresentEntry * 4) == g_hookDetours.present) g_presentTable = table;
}

void RemoveHooks() {
  if (g_engineStarted) {
    g_hookEngine.uninitialize();
    g_engineStarted = false;
  }
  // The saved entry stays set: a Present still inside the detour calls it.
  const game::Address saved = g_savedPresent.load(std::memory_order_acquire);
  if (g_presentTable != 0 && saved != 0) {
    SwapTableEntry(g_presentTable, saved, kPresentEntry);
    g_presentTable = 0;
  }
}
