#include "game/hooks_win.h"

#include <atomic>

#include "detour/detour.h"
#include "game/game_build.h"
#include "game/hooks.h"

namespace {

// What a Present without a saved entry reports (DXGI_ERROR_INVALID_CALL).
constexpr std::int32_t kPresentInvalidCall = static_cast<std::int32_t>(0x887A0001u);
// DXGI_PRESENT_TEST: the caller asks whether it could present, nothing is shown.
constexpr std::uint32_t kPresentTest = 0x1;

using VisualEnvUpdateFunction = void(__attribute__((thiscall)) *)(void* visualEnvironment, std::uint32_t argument);
using PresentFunction = std::int32_t(__attribute__((stdcall)) *)(void* swapChain, std::uint32_t syncInterval,
                                                                 std::uint32_t flags);

Result EngineInitialize() { return detour::Initialize(); }

Result EngineCreateHook(game::Address target, game::Address detourFunction, game::Address* trampoline) {
  void* original = nullptr;
  const Result created = detour::CreateHook(game::ToPointer(target), game::ToPointer(detourFunction), &original);
  if (created.Ok() && trampoline != nullptr) *trampoline = game::ToAddress(original);
  return created;
}

Result EngineEnableHook(game::Address target) { return detour::EnableHook(game::ToPointer(target)); }

}  // namespace

// Called from CameraUpdateDetour with the game's camera matrix.
extern "C" void __attribute__((cdecl)) CameraUpdateWriteTransform(float* matrix) {
  if (g_hookCalls.writeCameraTransform != nullptr) g_hookCalls.writeCameraTransform(matrix);
}

// The game may keep values in EAX and EDX across its own calls, so those are
// kept too, not only the receiver in ECX. The stack is left exactly as the
// game passed it, and the trampoline is entered by a jump, so the game's
// function returns straight to the game's caller.
asm(R"(
    .text
    .globl _CameraUpdateDetour
    .def _CameraUpdateDetour; .scl 2; .type 32; .endef
_CameraUpdateDetour:
    pushl %eax
    pushl %ecx
    pushl %edx
    pushl 16(%esp)
    call _CameraUpdateWriteTransform
    addl $4, %esp
    popl %edx
    popl %ecx
    popl %eax
    jmp *_g_cameraUpdateTrampoline
)");

void __attribute__((thiscall)) VisualEnvUpdateDetour(void* visualEnvironment, std::uint32_t argument) {
  reinterpret_cast<VisualEnvUpdateFunction>(game::ToPointer(g_visualEnvUpdateTrampoline))(visualEnvironment, argument);
  if (g_hookCalls.fogDisabled != nullptr && g_hookCalls.fogDisabled()) {
    game::SetVisualEnvFog(game::ToAddress(visualEnvironment), 0);
  }
}

std::int32_t __attribute__((stdcall)) PresentDetour(void* swapChain, std::uint32_t syncInterval, std::uint32_t flags) {
  // A test present shows nothing, and another swap chain of the same class
  // (a second window, a video, a launcher's overlay) is not the game's frame:
  // either is passed on untouched, with no tile, no panel and no input
  // taken, and the overlay never follows that chain.
  const game::Address gameSwapChain = game::CheckedSwapChain();
  const bool gameFrame =
      (flags & kPresentTest) == 0 && gameSwapChain != 0 && gameSwapChain == game::ToAddress(swapChain);
  if (gameFrame) {
    if (g_hookCalls.tileCapture != nullptr) g_hookCalls.tileCapture();
    // After the capture, so no tile shows the panel.
    if (g_hookCalls.drawOverlay != nullptr) g_hookCalls.drawOverlay(swapChain);
  }
  const game::Address saved = g_savedPresent.load(std::memory_order_acquire);
  if (saved == 0) return kPresentInvalidCall;
  return reinterpret_cast<PresentFunction>(game::ToPointer(saved))(swapChain, syncInterval, flags);
}

void UseGameHooks() {
  g_hookEngine.initialize = &EngineInitialize;
  g_hookEngine.createHook = &EngineCreateHook;
  g_hookEngine.enableHook = &EngineEnableHook;
  g_hookDetours.cameraUpdate = game::ToAddress(reinterpret_cast<void*>(&CameraUpdateDetour));
  g_hookDetours.visualEnvUpdate = game::ToAddress(reinterpret_cast<void*>(&VisualEnvUpdateDetour));
  g_hookDetours.present = game::ToAddress(reinterpret_cast<void*>(&PresentDetour));
}
