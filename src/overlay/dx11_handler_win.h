#pragma once
// The Direct3D 11 half of the handler: draws the GUI's output with the game's
// device and immediate context, putting the game's pipeline state back as it
// found it. One module-wide state; everything runs on the render thread but
// Init (worker thread, before the overlay is ready) and the teardown.
#include <d3d11.h>
#include <dxgi.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "base/result.h"
#include "overlay/dx11_handler.h"

namespace Dx11Handler {

// RCDATA resources of the DLL holding the compiled shaders.
constexpr int OverlayPixelShader = 101;
constexpr int OverlayVertexShader = 102;

// The handler's state, one record for the process. The device and context
// are the game's: borrowed, never referenced or released. Everything else is
// owned.
struct Dx11HandlerState {
  HWND window = nullptr;
  ID3D11Device* device = nullptr;
  ID3D11DeviceContext* context = nullptr;
  // The swap chain being presented, handed in before each frame; borrowed.
  // Its back buffer is viewed only while a frame is drawn, so nothing of
  // ours keeps the game's ResizeBuffers from succeeding.
  IDXGISwapChain* swapChain = nullptr;
  // The library's own module, which holds the shader resources.
  HMODULE module = nullptr;
  std::int64_t lastTime = 0;
  std::int64_t ticksPerSecond = 0;
  ID3D11Buffer* vertexBuffer = nullptr;
  ID3D11Buffer* indexBuffer = nullptr;
  ID3D11VertexShader* vertexShader = nullptr;
  ID3D11InputLayout* inputLayout = nullptr;
  ID3D11Buffer* constantBuffer = nullptr;
  ID3D11PixelShader* pixelShader = nullptr;
  ID3D11SamplerState* fontSampler = nullptr;  // present exactly while the GPU objects exist
  ID3D11ShaderResourceView* fontTextureView = nullptr;
  ID3D11RasterizerState* rasterizerState = nullptr;
  ID3D11BlendState* blendState = nullptr;
  ID3D11DepthStencilState* depthStencilState = nullptr;
  int vertexCapacity = kVertexHeadroom;
  int indexCapacity = kIndexHeadroom;
  // The GPU objects could not be made (said once): the overlay stays off.
  bool deviceObjectsFailed = false;
};
Dx11HandlerState& State();

// Stores the handles and the module that holds the shaders, starts the frame
// clock, creates the GUI context and sets up its input. Fails when the
// performance counter is unavailable (with the system's error) or there is
// no device or context (no system code); no GPU object is created here.
Result Init(HWND window, ID3D11Device* device, ID3D11DeviceContext* context, HMODULE module);
// Shaders (from the DLL's resources), input layout, constant buffer,
// states, font texture and sampler. A second call rebuilds everything.
// Fails whole at the first object that cannot be had, its step naming it (a
// missing resource with the system's error, a refused Direct3D call with
// its HRESULT, a call that gave no object as an invalid pointer), and then
// nothing of the set is kept.
Result CreateDeviceObjects();
void InvalidateDeviceObjects();
// The swap chain the coming frame is presented with (Present's own).
void SetSwapChain(IDXGISwapChain* swapChain);
// Draws one frame of the GUI into the swap chain's back buffer, whatever the
// game left bound, and puts the game's whole pipeline state back.
void RenderDrawData(ImDrawData* drawData);
// Display size (the back buffer's, else the window's client area), time step
// and modifier keys, then the GUI's frame. Creates the GPU objects first
// when they are missing (after an invalidation too). When they cannot be
// made, one line says so and that the overlay stays off: no frame starts
// from then on, and they are not tried again; the capture goes on. False
// when no frame started.
bool NewFrame();

}  // namespace Dx11Handler
