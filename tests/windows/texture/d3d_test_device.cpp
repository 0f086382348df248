/*
 * Sets up a Direct3D 11 device for texture tests, trying the WARP software rasterizer first and
 * the hardware driver after it, and creates, reads back and holds textures through that device.
 * Textures made by CreateTexture belong to the device object and are released in its destructor,
 * while render targets go to the caller's ComRef out-parameters. Each readback copies the resource
 * into a staging resource, maps it and copies the bytes into a vector, and returns an empty vector
 * if any step fails. D3DTestSwapChain builds its device together with a swap chain on a window
 * that is never shown, and Fill and Clear write straight into that swap chain's back buffer.
 */
#include "d3d_test_device.h"

#include <cstring>

namespace {

HRESULT CreateDevice(D3D_DRIVER_TYPE type, ID3D11Device** device, ID3D11DeviceContext** context) {
  // The runtime takes the first of these levels the driver supports, so 11_0 is tried before 10_0.
  const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_0};
  return D3D11CreateDevice(nullptr, type, nullptr, 0, levels, 2, D3D11_SDK_VERSION, device, nullptr, context);
}

// One 2-D texture of one mip level in default memory.
D3D11_TEXTURE2D_DESC TextureDescription(DXGI_FORMAT format, UINT width, UINT height, UINT samples, UINT bindFlags) {
  D3D11_TEXTURE2D_DESC description = {};
  description.Width = width;
  description.Height = height;
  description.MipLevels = 1;
  description.ArraySize = 1;
  description.Format = format;
  // Quality level 0 is used for whatever sample count is asked for.
  description.SampleDesc = {samples, 0};
  description.Usage = D3D11_USAGE_DEFAULT;
  description.BindFlags = bindFlags;
  return description;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The class is registered with the wide API, so the wide default procedure matches it.
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

D3DTestDevice::D3DTestDevice() {
  // WARP is tried first so results do not depend on the GPU; if both driver types fail, the device
  // and context stay empty.
  if (FAILED(CreateDevice(D3D_DRIVER_TYPE_WARP, m_device.Out(), m_context.Out()))) {
    CreateDevice(D3D_DRIVER_TYPE_HARDWARE, m_device.Out(), m_context.Out());
  }
}

D3DTestDevice::~D3DTestDevice() {
  // Only textures that CreateTexture stored are in this list, and each one is released exactly
  // once.
  for (ID3D11Texture2D* texture : m_textures) texture->Release();
}

ID3D11Texture2D* D3DTestDevice::CreateTexture(DXGI_FORMAT format, UINT width, UINT height, const std::uint8_t* pixels,
                                              UINT bytesPerPixel) {
  const D3D11_TEXTURE2D_DESC description = TextureDescription(format, width, height, 1, D3D11_BIND_SHADER_RESOURCE);
  // Rows are taken as tightly packed, for example 16 pixels at 4 bytes per pixel gives a pitch of
  // 64; the slice pitch is 0 because the texture is 2-D.
  D3D11_SUBRESOURCE_DATA data = {pixels, width * bytesPerPixel, 0};
  ID3D11Texture2D* texture = nullptr;
  if (FAILED(m_device->CreateTexture2D(&description, &data, &texture))) return nullptr;
  m_textures.push_back(texture);
  return texture;
}

bool D3DTestDevice::CreateRenderTarget(DXGI_FORMAT format, UINT width, UINT height, ComRef<ID3D11Texture2D>* texture,
                                       ComRef<ID3D11RenderTargetView>* view) {
  const D3D11_TEXTURE2D_DESC description = TextureDescription(format, width, height, 1, D3D11_BIND_RENDER_TARGET);
  // The && short-circuits, so no view is tried when the texture fails; if only the view fails, the
  // texture is still left in the caller's ComRef.
  return SUCCEEDED(m_device->CreateTexture2D(&description, nullptr, texture->Out())) &&
         SUCCEEDED(m_device->CreateRenderTargetView(texture->Get(), nullptr, view->Out()));
}

std::vector<std::uint8_t> D3DTestDevice::ReadTexture(ID3D11Texture2D* texture) {
  D3D11_TEXTURE2D_DESC description;
  texture->GetDesc(&description);
  // The packed row width assumes 4 bytes per pixel, for example 1920 pixels gives 7680 bytes.
  const UINT rowBytes = description.Width * 4;
  // A default-usage texture cannot be mapped, so the description is reused for a CPU-readable
  // staging copy.
  description.Usage = D3D11_USAGE_STAGING;
  description.BindFlags = 0;
  description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  description.MiscFlags = 0;
  ComRef<ID3D11Texture2D> staging;
  if (FAILED(m_device->CreateTexture2D(&description, nullptr, staging.Out()))) return {};
  m_context->CopyResource(staging.Get(), texture);
  D3D11_MAPPED_SUBRESOURCE mapped;
  if (FAILED(m_context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) return {};
  std::vector<std::uint8_t> rows(std::size_t{rowBytes} * description.Height);
  for (UINT y = 0; y < description.Height; ++y) {
    // The mapped RowPitch can be larger than the packed row, so each row is copied on its own to
    // drop the padding.
    std::memcpy(&rows[std::size_t{y} * rowBytes], static_cast<const std::uint8_t*>(mapped.pData) + y * mapped.RowPitch,
                rowBytes);
  }
  m_context->Unmap(staging.Get(), 0);
  return rows;
}

std::vector<std::uint8_t> D3DTestDevice::ReadBuffer(ID3D11Buffer* buffer) {
  D3D11_BUFFER_DESC description;
  buffer->GetDesc(&description);
  description.Usage = D3D11_USAGE_STAGING;
  description.BindFlags = 0;
  description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  description.MiscFlags = 0;
  ComRef<ID3D11Buffer> staging;
  if (FAILED(m_device->CreateBuffer(&description, nullptr, staging.Out()))) return {};
  m_context->CopyResource(staging.Get(), buffer);
  D3D11_MAPPED_SUBRESOURCE mapped;
  if (FAILED(m_context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) return {};
  const auto* bytes = static_cast<const std::uint8_t*>(mapped.pData);
  // A buffer has no rows, so its ByteWidth bytes are copied in one go.
  std::vector<std::uint8_t> copy(bytes, bytes + description.ByteWidth);
  m_context->Unmap(staging.Get(), 0);
  return copy;
}

D3DTestSwapChain::D3DTestSwapChain(DXGI_FORMAT format, UINT width, UINT height, UINT samples) {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = &WindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"VantorelTileTest";
  RegisterClassW(&windowClass);  // fails harmlessly once registered
  m_window = CreateWindowW(L"VantorelTileTest", L"tile test", WS_OVERLAPPEDWINDOW, 0, 0, static_cast<int>(width),
                           static_cast<int>(height), nullptr, nullptr, windowClass.hInstance, nullptr);
  // Without a window there is no swap chain, and m_result keeps its initial value.
  if (m_window == nullptr) return;

  DXGI_SWAP_CHAIN_DESC description = {};
  description.BufferDesc.Width = width;
  description.BufferDesc.Height = height;
  description.BufferDesc.Format = format;
  description.BufferDesc.RefreshRate = {60, 1};
  description.SampleDesc = {samples, 0};
  description.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  // With one buffer and the discard effect, GetBuffer(0) returns the buffer that gets presented.
  description.BufferCount = 1;
  description.OutputWindow = m_window;
  description.Windowed = TRUE;
  description.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
  const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_0};
  // The same WARP-then-hardware order as the plain device is used, and m_result holds the HRESULT
  // of the last attempt.
  for (D3D_DRIVER_TYPE type : {D3D_DRIVER_TYPE_WARP, D3D_DRIVER_TYPE_HARDWARE}) {
    m_result = D3D11CreateDeviceAndSwapChain(nullptr, type, nullptr, 0, levels, 2, D3D11_SDK_VERSION, &description,
                                             m_swapChain.Out(), m_device.Out(), nullptr, m_context.Out());
    if (SUCCEEDED(m_result)) break;
  }
}

D3DTestSwapChain::~D3DTestSwapChain() {
  // Bindings are cleared before the references are dropped, and the window goes last because the
  // swap chain outputs to it.
  if (m_context) m_context->ClearState();
  m_swapChain.Reset();
  m_context.Reset();
  m_device.Reset();
  if (m_window != nullptr) DestroyWindow(m_window);
}

bool D3DTestSwapChain::Fill(const std::uint8_t* pixels, UINT rowPitch) {
  ComRef<ID3D11Texture2D> backBuffer;
  if (FAILED(m_swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), backBuffer.OutVoid()))) return false;
  // The whole back buffer is overwritten, so pixels must hold height rows at the rowPitch the
  // caller gives.
  m_context->UpdateSubresource(backBuffer.Get(), 0, nullptr, pixels, rowPitch, 0);
  return true;
}

bool D3DTestSwapChain::Clear(const float colour[4]) {
  ComRef<ID3D11Texture2D> backBuffer;
  if (FAILED(m_swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), backBuffer.OutVoid()))) return false;
  ComRef<ID3D11RenderTargetView> view;
  // The view lasts only for this call and is released when the method returns.
  if (FAILED(m_device->CreateRenderTargetView(backBuffer.Get(), nullptr, view.Out()))) return false;
  m_context->ClearRenderTargetView(view.Get(), colour);
  return true;
}
