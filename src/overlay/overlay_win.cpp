#include "overlay/overlay_win.h"

#include <dxgi.h>

#include "base/log.h"
#include "base/platform.h"
#include "game/game_build.h"
#include "overlay/dx11_handler_win.h"

namespace {

// A top-level window of this process with the class or title given; the
// thread that created it. FindWindowEx sends no message to the window.
DWORD FindOwnWindowThread(const char* className, const char* title) {
  HWND window = nullptr;
  while ((window = FindWindowExA(nullptr, window, className, title)) != nullptr) {
    DWORD process = 0;
    const DWORD thread = GetWindowThreadProcessId(window, &process);
    // A window of another process would get this library loaded into it.
    if (process == GetCurrentProcessId()) return thread;
  }
  return 0;
}

Result InitRenderer(void* module) {
  const game::Address renderer = game::Renderer();
  if (renderer == 0) return Result::Failure("finding the game's renderer", "no renderer");
  auto* device = static_cast<ID3D11Device*>(game::ToPointer(game::Device(renderer)));
  auto* context = static_cast<ID3D11DeviceContext*>(game::ToPointer(game::DeviceContext(renderer)));
  auto* swapChain = static_cast<IDXGISwapChain*>(game::ToPointer(game::SwapChain(renderer)));
  // The render window is the one the game presents to.
  HWND window = nullptr;
  DXGI_SWAP_CHAIN_DESC description;
  if (swapChain != nullptr && SUCCEEDED(swapChain->GetDesc(&description))) window = description.OutputWindow;
  if (window == nullptr) LogWarning("Could not find the game's render window");
  return Dx11Handler::Init(window, device, context, static_cast<HMODULE>(module));
}

void* InstallHook(void* module) { return InstallMessageHook(static_cast<HMODULE>(module)); }

}  // namespace

DWORD FindGameWindowThread() {
  const DWORD thread = FindOwnWindowThread(game::kWindowClass, nullptr);
  if (thread != 0) return thread;
  return FindOwnWindowThread(nullptr, game::kWindowTitle);
}

HHOOK InstallMessageHook(HMODULE module) {
  const DWORD thread = FindGameWindowThread();
  if (thread == 0) {
    LogWarning("Could not find window thread handle");
    return nullptr;
  }
  const HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, &MessageHookProc, module, thread);
  if (hook == nullptr) {
    // The panel still draws; it gets no keys or mouse from the game's window.
    const Result refused = SystemFailure(GetLastError(), "installing the message hook");
    LogInfo("Couldn't create WH_GETMESSAGE hook. %s", refused.Text().c_str());
    return nullptr;
  }
  return hook;
}

LRESULT CALLBACK MessageHookProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code >= 0 && lParam != 0) {
    const game::Address renderer = game::Renderer();
    const MSG* message = reinterpret_cast<const MSG*>(lParam);
    Dx11Handler::HookedWindowMessage(code, static_cast<std::uintptr_t>(wParam),
                                     renderer != 0 && game::InputActive(renderer), message->message, message->wParam,
                                     message->lParam);
  }
  // CallNextHookEx ignores its first argument (since Windows NT), so the
  // procedure needs no copy of the handle the overlay keeps.
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

OverlayBackend Dx11OverlayBackend() {
  OverlayBackend backend;
  backend.init = &InitRenderer;
  backend.installMessageHook = &InstallHook;
  backend.newFrame = &Dx11Handler::NewFrame;
  backend.renderDrawData = &Dx11Handler::RenderDrawData;
  return backend;
}
