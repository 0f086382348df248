#pragma once
// The Direct3D 11 half of the handler: draws the GUI's output with the game's
// device and immediate context, putting the game's pipeline state back as it
// found it. One module-wide state; everything runs on the render thread but
// Init (worker thread, before the overlay is ready) and the teardown.
#include <d3d11.h>
#include <windows.h>

#include <cstdint>

#include "overlay/dx11_handler.h"

namespace Dx11Handler {

// RCDATA resources of the DLL holding the compiled shaders.
constexpr int OverlayPixelShader = 101;
constexpr int OverlayVertexShader = 102;

// The handler's state. The device and context are the game's: borrowed,
// never referenced or released. Everything else is owned.
extern HWND g_window;
extern ID3D11Device* g_device;
extern ID3D11DeviceContext* g_context;
extern std::int64_t g_lastTime;
extern std::int64_t g_ticksPerSecond;
extern ID3D11Buffer* g_vertexBuffer;
extern ID3D11Buffer* g_indexBuffer;
extern ID3D11VertexShader* g_vertexShader;
extern ID3D11InputLayout* g_inputLayout;
extern ID3D11Buffer* g_constantBuffer;
extern ID3D11PixelShader* g_pixelShader;
extern ID3D11SamplerState* g_fontSampler;  // present exactly while the GPU objects exist
extern ID3D11ShaderResourceView* g_fontTextureView;
extern ID3D11RasterizerState* g_rasterizerState;
extern ID3D11BlendState* g_blendState;
extern ID3D11DepthStencilState* g_depthStencilState;
extern int g_vertexCapacity;
extern int g_indexCapacity;

// Stores the handles, starts the frame clock, creates the GUI context and
// sets up its input. False when the performance counter is unavailable or
// there is no device or context; no GPU object is created here.
bool Init(HWND window, ID3D11Device* device, ID3D11DeviceContext* context);
// Shaders (from the DLL's resources), input layout, states, font texture.
// A second call rebuilds everything.
bool CreateDeviceObjects();
void CreateFontTexture();
void InvalidateDeviceObjects();
// Draws one frame of the GUI into the render target the game has bound.
void RenderDrawData(ImDrawData* drawData);
// Display size, time step and modifier keys, then the GUI's frame. Creates
// the GPU objects first when they are missing. False when no frame started.
bool NewFrame();
void Shutdown();

}  // namespace Dx11Handler
