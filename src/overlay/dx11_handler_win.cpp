/*
 * Draws the GUI's frames with the game's own Direct3D 11 device, keeping every object in one
 * shared state that Init fills first. On first use, NewFrame makes the whole set of device
 * objects, or gives up for good after one failure, then sets the GUI's size, time and modifier
 * keys. RenderDrawData copies the frame's vertices and indices into growing dynamic buffers and
 * sets the game's pipeline aside. It then draws each command with its scissor and texture and puts
 * the game's pipeline back. InvalidateDeviceObjects releases the set so that CreateDeviceObjects
 * can make it again.
 */
#include "overlay/dx11_handler_win.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/platform.h"
#include "overlay/pipeline_state_win.h"
#include "texture/gpu_result.h"

namespace Dx11Handler {

namespace {
// The one state every function here reads and writes. Init fills its device, context, window and
// module, SetSwapChain its swap chain, and the functions below its objects and buffer capacities.
Dx11HandlerState g_state;
}  // namespace

Dx11HandlerState& State() { return g_state; }

namespace {

// The input layout below and the R16_UINT index buffer rely on these sizes. Two floats of position
// at offset 0, two of uv at 8 and four colour bytes at 16 make 20 bytes.
static_assert(sizeof(ImDrawVert) == 20, "vertex layout: position, uv, colour");
static_assert(sizeof(ImDrawIdx) == 2, "16-bit indices");

// Takes the pointer by reference so the shared state's own field is nulled. Later checks such as
// fontSampler == nullptr depend on that; a null pointer is left alone.
template <class T>
void ReleaseAndForget(T*& object) {
  if (object != nullptr) {
    object->Release();
    object = nullptr;
  }
}

// The bytes of one of the DLL's RCDATA resources; they belong to the module
// image and are neither copied nor freed.
Result LoadShaderResource(int id, const void** bytes, DWORD* size) {
  const std::string step = "loading the shader resource " + std::to_string(id);
  const HMODULE module = g_state.module;
  const HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(10));
  if (found == nullptr) return SystemFailure(GetLastError(), step);
  const HGLOBAL loaded = LoadResource(module, found);
  if (loaded == nullptr) return SystemFailure(GetLastError(), step);
  *bytes = LockResource(loaded);
  *size = SizeofResource(module, found);
  if (*bytes == nullptr || *size == 0) return Result::Failure(step, "the resource is empty");
  return Result();
}

// A view of the back buffer, made for one frame; null when there is none.
// Without a swap chain (the handler's own tests and timing harness draw into
// a plain texture), the render target bound in slot 0 is drawn into instead.
ID3D11RenderTargetView* BackBufferView() {
  if (g_state.swapChain == nullptr) {
    ID3D11RenderTargetView* bound = nullptr;
    // OMGetRenderTargets adds a reference to the view it returns, so the single Release after
    // drawing fits this branch as well as a created view.
    g_state.context->OMGetRenderTargets(1, &bound, nullptr);
    return bound;
  }
  ID3D11Texture2D* backBuffer = nullptr;
  // GetBuffer also adds a reference. The texture is released as soon as the view is made, since
  // the view holds its own.
  if (FAILED(g_state.swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&backBuffer)))) {
    return nullptr;
  }
  ID3D11RenderTargetView* view = nullptr;
  if (FAILED(g_state.device->CreateRenderTargetView(backBuffer, nullptr, &view))) view = nullptr;
  backBuffer->Release();
  return view;
}

// Binds everything the overlay's draws need onto a cleared context: a viewport of the display's
// size, the shared buffers, both shaders, the projection in constant slot 0, the font sampler and
// the three states. It runs once per frame and again for each ImDrawCallback_ResetRenderState
// command.
void SetUpOverlayPipeline(const ImDrawData* drawData) {
  ID3D11DeviceContext* context = g_state.context;
  D3D11_VIEWPORT viewport = {};
  viewport.Width = drawData->DisplaySize.x;
  viewport.Height = drawData->DisplaySize.y;
  viewport.MinDepth = 0.0f;
  viewport.MaxDepth = 1.0f;
  context->RSSetViewports(1, &viewport);
  const UINT stride = sizeof(ImDrawVert);
  const UINT offset = 0;
  context->IASetInputLayout(g_state.inputLayout);
  context->IASetVertexBuffers(0, 1, &g_state.vertexBuffer, &stride, &offset);
  context->IASetIndexBuffer(g_state.indexBuffer, DXGI_FORMAT_R16_UINT, 0);
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  context->VSSetShader(g_state.vertexShader, nullptr, 0);
  context->VSSetConstantBuffers(0, 1, &g_state.constantBuffer);
  context->PSSetShader(g_state.pixelShader, nullptr, 0);
  context->PSSetSamplers(0, 1, &g_state.fontSampler);
  // The blend state never reads the blend factor, so zeros serve; the all-ones mask lets every
  // sample be written.
  const FLOAT blendFactor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  context->OMSetBlendState(g_state.blendState, blendFactor, 0xFFFFFFFFu);
  context->OMSetDepthStencilState(g_state.depthStencilState, 0);
  context->RSSetState(g_state.rasterizerState);
}

// Dynamic usage with CPU write access is what lets RenderDrawData Map these buffers with
// WRITE_DISCARD each frame. A success that leaves the pointer null still counts as a failure.
Result CreateDynamicBuffer(UINT bytes, UINT bindFlags, ID3D11Buffer** buffer, const char* step) {
  D3D11_BUFFER_DESC desc = {};
  desc.ByteWidth = bytes;
  desc.Usage = D3D11_USAGE_DYNAMIC;
  desc.BindFlags = bindFlags;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  desc.MiscFlags = 0;
  const HRESULT result = g_state.device->CreateBuffer(&desc, nullptr, buffer);
  if (FAILED(result)) return GpuFailure(static_cast<std::uint32_t>(result), step);
  if (*buffer == nullptr) return GpuFailure(static_cast<std::uint32_t>(E_POINTER), step);
  return Result();
}

}  // namespace

// The state is filled before the checks, so a null device stays stored and CreateDeviceObjects
// later refuses it. The counter's first reading becomes the start of the first frame's DeltaTime.
Result Init(HWND window, ID3D11Device* device, ID3D11DeviceContext* context, HMODULE module) {
  g_state.module = module;
  g_state.window = window;
  g_state.device = device;
  g_state.context = context;
  LARGE_INTEGER value;
  if (!QueryPerformanceFrequency(&value)) {
    return SystemFailure(GetLastError(), "reading the performance counter's frequency");
  }
  g_state.ticksPerSecond = value.QuadPart;
  if (!QueryPerformanceCounter(&value)) return SystemFailure(GetLastError(), "reading the performance counter");
  g_state.lastTime = value.QuadPart;
  if (device == nullptr) return Result::Failure("taking the game's Direct3D device", "no device");
  if (context == nullptr) return Result::Failure("taking the game's device context", "no context");

  // An existing GUI context is kept, and only a missing one is created. ConfigureImGui then uses
  // the game's window as the IME window.
  if (ImGui::GetCurrentContext() == nullptr) ImGui::CreateContext();
  ConfigureImGui(window);
  return Result();
}

namespace {

// A Direct3D object made, or the failure of the step that names it: a
// refused call with its HRESULT, a success that gave no object as an
// invalid pointer.
Result Made(HRESULT result, const void* object, const char* step) {
  if (FAILED(result)) return GpuFailure(static_cast<std::uint32_t>(result), step);
  if (object == nullptr) return GpuFailure(static_cast<std::uint32_t>(E_POINTER), step);
  return Result();
}

// The font atlas as a texture, its view and the sampler, made last: the
// sampler's presence says the whole set exists.
Result CreateFontTexture() {
  ImGuiIO& io = ImGui::GetIO();
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);

  D3D11_TEXTURE2D_DESC texture = {};
  texture.Width = static_cast<UINT>(width);
  texture.Height = static_cast<UINT>(height);
  texture.MipLevels = 1;
  texture.ArraySize = 1;
  texture.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  texture.SampleDesc.Count = 1;
  texture.SampleDesc.Quality = 0;
  texture.Usage = D3D11_USAGE_DEFAULT;
  texture.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  texture.CPUAccessFlags = 0;
  D3D11_SUBRESOURCE_DATA initial = {};
  initial.pSysMem = pixels;
  // RGBA32 has four bytes a pixel, so a row of a 512-pixel-wide atlas is 2048 bytes.
  initial.SysMemPitch = static_cast<UINT>(width) * 4;
  ID3D11Texture2D* atlas = nullptr;
  HRESULT result = g_state.device->CreateTexture2D(&texture, &initial, &atlas);
  Result made = Made(result, atlas, "creating the font texture");
  if (!made.Ok()) return made;
  D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
  view.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
  view.Texture2D.MostDetailedMip = 0;
  view.Texture2D.MipLevels = 1;
  result = g_state.device->CreateShaderResourceView(atlas, &view, &g_state.fontTextureView);
  atlas->Release();  // the view keeps it alive
  made = Made(result, g_state.fontTextureView, "creating the font texture's view");
  if (!made.Ok()) return made;
  // The view becomes the atlas's texture id, so every command that draws text carries it, and
  // RenderDrawData binds it for the pixel shader.
  io.Fonts->SetTexID(static_cast<ImTextureID>(g_state.fontTextureView));

  D3D11_SAMPLER_DESC sampler = {};
  sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
  sampler.AddressU = D3D11_TEXTURE_ADDRESS_WRAP;
  sampler.AddressV = D3D11_TEXTURE_ADDRESS_WRAP;
  sampler.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
  sampler.MipLODBias = 0.0f;
  sampler.MaxAnisotropy = 0;
  sampler.ComparisonFunc = D3D11_COMPARISON_ALWAYS;
  sampler.MinLOD = 0.0f;
  sampler.MaxLOD = 0.0f;
  result = g_state.device->CreateSamplerState(&sampler, &g_state.fontSampler);
  return Made(result, g_state.fontSampler, "creating the font sampler");
}

Result MakeDeviceObjects() {
  const void* bytes = nullptr;
  DWORD size = 0;
  // The vertex shader's bytes are needed again, because the input layout is checked against them.
  // The layout must therefore be made before the pixel shader's load reuses bytes and size.
  Result made = LoadShaderResource(OverlayVertexShader, &bytes, &size);
  if (!made.Ok()) return made;
  HRESULT result = g_state.device->CreateVertexShader(bytes, size, nullptr, &g_state.vertexShader);
  made = Made(result, g_state.vertexShader, "creating the vertex shader");
  if (!made.Ok()) return made;

  // Offsets 0, 8 and 16 follow the 20-byte vertex asserted above; a change to the vertex type must
  // change this list too.
  const D3D11_INPUT_ELEMENT_DESC layout[] = {
      {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0},
  };
  result = g_state.device->CreateInputLayout(layout, 3, bytes, size, &g_state.inputLayout);
  made = Made(result, g_state.inputLayout, "creating the input layout");
  if (!made.Ok()) return made;

  // Mapping a missing constant buffer would crash the frame: a failure here
  // counts like the shaders'.
  made = CreateDynamicBuffer(64, D3D11_BIND_CONSTANT_BUFFER, &g_state.constantBuffer, "creating the constant buffer");
  if (!made.Ok()) return made;

  made = LoadShaderResource(OverlayPixelShader, &bytes, &size);
  if (!made.Ok()) return made;
  result = g_state.device->CreatePixelShader(bytes, size, nullptr, &g_state.pixelShader);
  made = Made(result, g_state.pixelShader, "creating the pixel shader");
  if (!made.Ok()) return made;

  D3D11_BLEND_DESC blend = {};
  blend.AlphaToCoverageEnable = FALSE;
  blend.IndependentBlendEnable = FALSE;
  blend.RenderTarget[0].BlendEnable = TRUE;
  blend.RenderTarget[0].SrcBlend = D3D11_BLEND_SRC_ALPHA;
  blend.RenderTarget[0].DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
  blend.RenderTarget[0].BlendOp = D3D11_BLEND_OP_ADD;
  blend.RenderTarget[0].SrcBlendAlpha = D3D11_BLEND_INV_SRC_ALPHA;
  blend.RenderTarget[0].DestBlendAlpha = D3D11_BLEND_ZERO;
  blend.RenderTarget[0].BlendOpAlpha = D3D11_BLEND_OP_ADD;
  blend.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
  result = g_state.device->CreateBlendState(&blend, &g_state.blendState);
  made = Made(result, g_state.blendState, "creating the blend state");
  if (!made.Ok()) return made;

  D3D11_RASTERIZER_DESC rasterizer = {};
  rasterizer.FillMode = D3D11_FILL_SOLID;
  rasterizer.CullMode = D3D11_CULL_NONE;
  rasterizer.FrontCounterClockwise = FALSE;
  rasterizer.DepthBias = 0;
  rasterizer.DepthBiasClamp = 0.0f;
  rasterizer.SlopeScaledDepthBias = 0.0f;
  rasterizer.DepthClipEnable = TRUE;
  // Scissor testing is on because each command's clip rectangle reaches the rasterizer only as a
  // scissor rectangle.
  rasterizer.ScissorEnable = TRUE;
  rasterizer.MultisampleEnable = FALSE;
  rasterizer.AntialiasedLineEnable = FALSE;
  result = g_state.device->CreateRasterizerState(&rasterizer, &g_state.rasterizerState);
  made = Made(result, g_state.rasterizerState, "creating the rasterizer state");
  if (!made.Ok()) return made;

  D3D11_DEPTH_STENCIL_DESC depth = {};
  // With depth testing off, and no depth buffer bound at draw time, triangles are drawn in command
  // order over the game's picture.
  depth.DepthEnable = FALSE;
  depth.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
  depth.DepthFunc = D3D11_COMPARISON_ALWAYS;
  depth.StencilEnable = FALSE;
  depth.StencilReadMask = 0;
  depth.StencilWriteMask = 0;
  depth.FrontFace.StencilFailOp = D3D11_STENCIL_OP_KEEP;
  depth.FrontFace.StencilDepthFailOp = D3D11_STENCIL_OP_KEEP;
  depth.FrontFace.StencilPassOp = D3D11_STENCIL_OP_KEEP;
  depth.FrontFace.StencilFunc = D3D11_COMPARISON_ALWAYS;
  depth.BackFace = depth.FrontFace;
  result = g_state.device->CreateDepthStencilState(&depth, &g_state.depthStencilState);
  made = Made(result, g_state.depthStencilState, "creating the depth-stencil state");
  if (!made.Ok()) return made;

  // The font set comes last, so fontSampler, its last object, is set only when everything before
  // it was made.
  return CreateFontTexture();
}

}  // namespace

Result CreateDeviceObjects() {
  if (g_state.device == nullptr) return Result::Failure("creating the overlay's GPU objects", "no device");
  // Whatever an earlier call left goes first.
  InvalidateDeviceObjects();
  const Result made = MakeDeviceObjects();
  // All or nothing: a frame never draws with part of the set.
  if (!made.Ok()) InvalidateDeviceObjects();
  return made;
}

void InvalidateDeviceObjects() {
  // Without a device nothing is released and the shared pointers stay as they are.
  if (g_state.device == nullptr) return;
  ReleaseAndForget(g_state.fontSampler);
  if (g_state.fontTextureView != nullptr) {
    ReleaseAndForget(g_state.fontTextureView);
    // Otherwise the atlas would keep the id of a released view until CreateFontTexture sets a new
    // one.
    if (ImGui::GetCurrentContext() != nullptr) ImGui::GetIO().Fonts->SetTexID(nullptr);
  }
  // NeedsNewBuffer then sees these buffers missing, so the next RenderDrawData makes them again at
  // the size it needs.
  ReleaseAndForget(g_state.indexBuffer);
  ReleaseAndForget(g_state.vertexBuffer);
  ReleaseAndForget(g_state.blendState);
  ReleaseAndForget(g_state.depthStencilState);
  ReleaseAndForget(g_state.rasterizerState);
  ReleaseAndForget(g_state.pixelShader);
  ReleaseAndForget(g_state.constantBuffer);
  ReleaseAndForget(g_state.inputLayout);
  ReleaseAndForget(g_state.vertexShader);
}

void RenderDrawData(ImDrawData* drawData) {
  // Nothing to draw with, or nowhere to draw (a minimised window).
  if (drawData == nullptr || g_state.device == nullptr || g_state.context == nullptr || g_state.fontSampler == nullptr)
    return;
  if (drawData->DisplaySize.x <= 0.0f || drawData->DisplaySize.y <= 0.0f) return;
  ID3D11DeviceContext* context = g_state.context;

  // Buffers only grow, with headroom. A frame of 12000 vertices with no buffer gets one of 17000,
  // and later frames reuse it until one needs 17001, which gets a new buffer of its need plus
  // 5000.
  if (NeedsNewBuffer(g_state.vertexBuffer != nullptr, g_state.vertexCapacity, drawData->TotalVtxCount)) {
    ReleaseAndForget(g_state.vertexBuffer);
    g_state.vertexCapacity = drawData->TotalVtxCount + kVertexHeadroom;
    if (!CreateDynamicBuffer(static_cast<UINT>(g_state.vertexCapacity) * sizeof(ImDrawVert), D3D11_BIND_VERTEX_BUFFER,
                             &g_state.vertexBuffer, "creating the vertex buffer")
             .Ok()) {
      return;
    }
  }
  if (NeedsNewBuffer(g_state.indexBuffer != nullptr, g_state.indexCapacity, drawData->TotalIdxCount)) {
    ReleaseAndForget(g_state.indexBuffer);
    g_state.indexCapacity = drawData->TotalIdxCount + kIndexHeadroom;
    if (!CreateDynamicBuffer(static_cast<UINT>(g_state.indexCapacity) * sizeof(ImDrawIdx), D3D11_BIND_INDEX_BUFFER,
                             &g_state.indexBuffer, "creating the index buffer")
             .Ok()) {
      return;
    }
  }

  D3D11_MAPPED_SUBRESOURCE vertices;
  // WRITE_DISCARD hands over fresh memory, so every frame writes all its vertices and indices. If
  // the index buffer cannot be mapped, the vertex buffer is unmapped before giving up.
  if (context->Map(g_state.vertexBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &vertices) != S_OK) return;
  D3D11_MAPPED_SUBRESOURCE indices;
  if (context->Map(g_state.indexBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &indices) != S_OK) {
    context->Unmap(g_state.vertexBuffer, 0);
    return;
  }
  auto* vertexOut = static_cast<ImDrawVert*>(vertices.pData);
  auto* indexOut = static_cast<ImDrawIdx*>(indices.pData);
  // Lists are copied back to back, list 0 first; the draw offsets below rely on this order.
  for (int n = 0; n < drawData->CmdListsCount; ++n) {
    const ImDrawList* list = drawData->CmdLists[n];
    std::memcpy(vertexOut, list->VtxBuffer.Data, static_cast<std::size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert));
    std::memcpy(indexOut, list->IdxBuffer.Data, static_cast<std::size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
    vertexOut += list->VtxBuffer.Size;
    indexOut += list->IdxBuffer.Size;
  }
  context->Unmap(g_state.vertexBuffer, 0);
  context->Unmap(g_state.indexBuffer, 0);

  D3D11_MAPPED_SUBRESOURCE constants;
  if (context->Map(g_state.constantBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &constants) != S_OK) return;
  const ImVec2 origin = drawData->DisplayPos;
  // The projection maps the display's rectangle, which may start away from zero, onto clip space.
  ProjectionMatrix(origin.x, origin.y, origin.x + drawData->DisplaySize.x, origin.y + drawData->DisplaySize.y,
                   static_cast<float*>(constants.pData));
  context->Unmap(g_state.constantBuffer, 0);

  // This view's reference is released only after the game's state is restored.
  ID3D11RenderTargetView* target = BackBufferView();
  if (target == nullptr) return;
  // The game's whole state is kept aside; the overlay then starts from a
  // clean pipeline, so nothing the game left bound (another target, a
  // geometry stage, UAVs, stream output, its own states) takes part.
  static PipelineState saved;
  saved.Capture(context);
  context->ClearState();
  context->OMSetRenderTargets(1, &target, nullptr);
  SetUpOverlayPipeline(drawData);

  // Lists lie back to back in the shared buffers; commands carry their own
  // offsets within their list.
  int listVertexBase = 0;
  int listIndexBase = 0;
  for (int n = 0; n < drawData->CmdListsCount; ++n) {
    const ImDrawList* list = drawData->CmdLists[n];
    for (int c = 0; c < list->CmdBuffer.Size; ++c) {
      const ImDrawCmd& command = list->CmdBuffer[c];
      // A callback draws nothing itself. The reset callback rebinds the overlay pipeline, and any
      // other callback is called with its list and command.
      if (command.UserCallback != nullptr) {
        if (command.UserCallback == ImDrawCallback_ResetRenderState) {
          SetUpOverlayPipeline(drawData);
        } else {
          command.UserCallback(list, &command);
        }
        continue;
      }
      // Clip rectangles are in display coordinates; taking away the display's origin makes them
      // relative to the target's top-left.
      const ScissorRect scissor = ScissorFromClip(command.ClipRect.x, command.ClipRect.y, command.ClipRect.z,
                                                  command.ClipRect.w, origin.x, origin.y);
      const D3D11_RECT rect = {scissor.left, scissor.top, scissor.right, scissor.bottom};
      ID3D11ShaderResourceView* texture = static_cast<ID3D11ShaderResourceView*>(command.GetTexID());
      context->PSSetShaderResources(0, 1, &texture);
      context->RSSetScissorRects(1, &rect);
      // The start index and base vertex add the list's place in the shared buffers. With list 0
      // holding 300 vertices and 600 indices, a list-1 command with IdxOffset 30 and VtxOffset 0
      // starts at index 630 with base vertex 300.
      context->DrawIndexed(command.ElemCount, command.IdxOffset + static_cast<UINT>(listIndexBase),
                           static_cast<INT>(command.VtxOffset) + listVertexBase);
    }
    listVertexBase += list->VtxBuffer.Size;
    listIndexBase += list->IdxBuffer.Size;
  }

  // Restored before the target view is released, so the game's next draw finds its own bindings.
  saved.Restore(context);
  target->Release();
}

// May be null; then BackBufferView uses the bound target and NewFrame takes the size from the
// window.
void SetSwapChain(IDXGISwapChain* swapChain) { g_state.swapChain = swapChain; }

// True only after ImGui::NewFrame was called. False means no GUI frame began, because the device
// objects failed, now or on an earlier frame, or because there is no GUI context.
bool NewFrame() {
  // A set that could not be made is not tried again: the same device
  // would refuse it again, every frame.
  if (g_state.deviceObjectsFailed) return false;
  if (g_state.fontSampler == nullptr) {
    const Result created = CreateDeviceObjects();
    if (!created.Ok()) {
      g_state.deviceObjectsFailed = true;
      LogError("The overlay cannot draw and stays off, not tried again; the capture goes on: %s",
               created.Text().c_str());
      return false;
    }
  }
  if (ImGui::GetCurrentContext() == nullptr) return false;
  ImGuiIO& io = ImGui::GetIO();

  DXGI_SWAP_CHAIN_DESC description;
  RECT client;
  // The swap chain's back buffer gives the size when it answers. Otherwise the window's client
  // area does, and if neither answers, the last size stays.
  if (g_state.swapChain != nullptr && SUCCEEDED(g_state.swapChain->GetDesc(&description)) &&
      description.BufferDesc.Width > 0 && description.BufferDesc.Height > 0) {
    io.DisplaySize =
        ImVec2(static_cast<float>(description.BufferDesc.Width), static_cast<float>(description.BufferDesc.Height));
  } else if (g_state.window != nullptr && GetClientRect(g_state.window, &client)) {
    io.DisplaySize =
        ImVec2(static_cast<float>(client.right - client.left), static_cast<float>(client.bottom - client.top));
  }

  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  io.DeltaTime = static_cast<float>(now.QuadPart - g_state.lastTime) / static_cast<float>(g_state.ticksPerSecond);
  // The GUI refuses a frame without time passing.
  if (!(io.DeltaTime > 0.0f)) io.DeltaTime = 1.0e-6f;
  g_state.lastTime = now.QuadPart;

  // Asked from the render thread, so the physical state, not a queue's.
  io.KeyCtrl = (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
  io.KeyShift = (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
  io.KeyAlt = (GetAsyncKeyState(VK_MENU) & 0x8000) != 0;
  io.KeySuper = false;

  // Without device objects the font atlas may never have been built, and
  // the GUI refuses a frame without one.
  if (!io.Fonts->IsBuilt()) {
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  }
  ImGui::NewFrame();
  return true;
}

}  // namespace Dx11Handler
