#include "d3d_test_device.h"

namespace {

HRESULT CreateDevice(D3D_DRIVER_TYPE type, ID3D11Device** device, ID3D11DeviceContext** context) {
  const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_0};
  return D3D11CreateDevice(nullptr, type, nullptr, 0, levels, 2, D3D11_SDK_VERSION, device, nullptr, context);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

D3DTestDevice::D3DTestDevice() {
  if (FAILED(CreateDevice(D3D_DRIVER_TYPE_WARP, m_device.Out(), m_context.Out()))) {
    CreateDevice(D3D_DRIVER_TYPE_HARDWARE, m_device.Out(), m_context.Out());
  }
}

D3DTestDevice::~D3DTestDevice() {
  for (ID3D11Texture2D* texture : m_textures) texture->Release();
}

ID3D11Texture2D* D3DTestDevice::CreateTexture(DXGI_FORMAT format, UINT width, UINT height, const std::uint8_t* pixels,
                                              UINT bytesPerPixel) {
  D3D11_TEXTURE2D_DESC description = {};
  description.Width = width;
  description.Height = height;
  description.MipLevels = 1;
  description.ArraySize = 1;
  description.Format = format;
  description.SampleDesc = {1, 0};
  description.Usage = D3D11_USAGE_DEFAULT;
  description.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  D3D11_SUBRESOURCE_DATA data = {pixels, width * bytesPerPixel, 0};
  ID3D11Texture2D* texture = nullptr;
  if (FAILED(m_device->CreateTexture2D(&description, &data, &texture))) return nullptr;
  m_textures.push_back(texture);
  return texture;
}

ID3D11Texture2D* D3DTestDevice::CreateClearedMultisampled(DXGI_FORMAT format, UINT width, UINT height, UINT samples,
                                                          const float colour[4]) {
  UINT levels = 0;
  if (FAILED(m_device->CheckMultisampleQualityLevels(format, samples, &levels)) || levels == 0) return nullptr;
  D3D11_TEXTURE2D_DESC description = {};
  description.Width = width;
  description.Height = height;
  description.MipLevels = 1;
  description.ArraySize = 1;
  description.Format = format;
  description.SampleDesc = {samples, 0};
  description.Usage = D3D11_USAGE_DEFAULT;
  description.BindFlags = D3D11_BIND_RENDER_TARGET;
  ID3D11Texture2D* texture = nullptr;
  if (FAILED(m_device->CreateTexture2D(&description, nullptr, &texture))) return nullptr;
  m_textures.push_back(texture);
  ComRef<ID3D11RenderTargetView> view;
  if (FAILED(m_device->CreateRenderTargetView(texture, nullptr, view.Out()))) return nullptr;
  m_context->ClearRenderTargetView(view.Get(), colour);
  return texture;
}

D3DTestSwapChain::D3DTestSwapChain(DXGI_FORMAT format, UINT width, UINT height, UINT samples) {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = &WindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"VantorelTileTest";
  RegisterClassW(&windowClass);  // fails harmlessly once registered
  m_window = CreateWindowW(L"VantorelTileTest", L"tile test", WS_OVERLAPPEDWINDOW, 0, 0, static_cast<int>(width),
                           static_cast<int>(height), nullptr, nullptr, windowClass.hInstance, nullptr);
  if (m_window == nullptr) return;

  DXGI_SWAP_CHAIN_DESC description = {};
  description.BufferDesc.Width = width;
  description.BufferDesc.Height = height;
  description.BufferDesc.Format = format;
  description.BufferDesc.RefreshRate = {60, 1};
  description.SampleDesc = {samples, 0};
  description.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  description.BufferCount = 1;
  description.OutputWindow = m_window;
  description.Windowed = TRUE;
  description.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
  const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_0};
  for (D3D_DRIVER_TYPE type : {D3D_DRIVER_TYPE_WARP, D3D_DRIVER_TYPE_HARDWARE}) {
    m_result = D3D11CreateDeviceAndSwapChain(nullptr, type, nullptr, 0, levels, 2, D3D11_SDK_VERSION, &description,
                                             m_swapChain.Out(), m_device.Out(), nullptr, m_context.Out());
    if (SUCCEEDED(m_result)) break;
  }
}

D3DTestSwapChain::~D3DTestSwapChain() {
  if (m_context) m_context->ClearState();
  m_swapChain.Reset();
  m_context.Reset();
  m_device.Reset();
  if (m_window != nullptr) DestroyWindow(m_window);
}

bool D3DTestSwapChain::Fill(const std::uint8_t* pixels, UINT rowPitch) {
  ComRef<ID3D11Texture2D> backBuffer;
  if (FAILED(m_swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), backBuffer.OutVoid()))) return false;
  m_context->UpdateSubresource(backBuffer.Get(), 0, nullptr, pixels, rowPitch, 0);
  return true;
}

bool D3DTestSwapChain::Clear(const float colour[4]) {
  ComRef<ID3D11Texture2D> backBuffer;
  if (FAILED(m_swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), backBuffer.OutVoid()))) return false;
  ComRef<ID3D11RenderTargetView> view;
  if (FAILED(m_device->CreateRenderTargetView(backBuffer.Get(), nullptr, view.Out()))) return false;
  m_context->ClearRenderTargetView(view.Get(), colour);
  return true;
}
