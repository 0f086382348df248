#pragma once
// A Direct3D 11 device for tests: WARP when the system offers it, else the
// hardware (under Wine, wined3d). Optionally with a swap chain on a hidden
// window, whose back buffer is what a game would present.
#include <d3d11.h>
#include <dxgi.h>
#include <windows.h>

#include <cstdint>
#include <vector>

#include "texture/com_ref_win.h"

class D3DTestDevice {
 public:
  D3DTestDevice();
  ~D3DTestDevice();
  D3DTestDevice(const D3DTestDevice&) = delete;
  D3DTestDevice& operator=(const D3DTestDevice&) = delete;

  bool Ok() const { return static_cast<bool>(m_device); }
  ID3D11Device* Device() const { return m_device.Get(); }
  ID3D11DeviceContext* Context() const { return m_context.Get(); }

  // A 2-D texture holding the given rows (tightly packed); null on failure.
  ID3D11Texture2D* CreateTexture(DXGI_FORMAT format, UINT width, UINT height, const std::uint8_t* pixels,
                                 UINT bytesPerPixel);
  // A single-sample render target and its view; false on failure.
  bool CreateRenderTarget(DXGI_FORMAT format, UINT width, UINT height, ComRef<ID3D11Texture2D>* texture,
                          ComRef<ID3D11RenderTargetView>* view);
  // A single-sample texture's rows, tightly packed, read through a staging
  // copy; empty on failure.
  std::vector<std::uint8_t> ReadTexture(ID3D11Texture2D* texture);
  // A buffer's bytes, read through a staging copy; empty on failure.
  std::vector<std::uint8_t> ReadBuffer(ID3D11Buffer* buffer);

 private:
  ComRef<ID3D11Device> m_device;
  ComRef<ID3D11DeviceContext> m_context;
  std::vector<ID3D11Texture2D*> m_textures;
};

// A device with a swap chain on its own hidden window.
class D3DTestSwapChain {
 public:
  D3DTestSwapChain(DXGI_FORMAT format, UINT width, UINT height, UINT samples);
  ~D3DTestSwapChain();
  D3DTestSwapChain(const D3DTestSwapChain&) = delete;
  D3DTestSwapChain& operator=(const D3DTestSwapChain&) = delete;

  bool Ok() const { return static_cast<bool>(m_swapChain); }
  HRESULT Result() const { return m_result; }
  IDXGISwapChain* SwapChain() const { return m_swapChain.Get(); }
  ID3D11Device* Device() const { return m_device.Get(); }
  ID3D11DeviceContext* Context() const { return m_context.Get(); }
  // Fills the back buffer with rows (single-sample buffers only).
  bool Fill(const std::uint8_t* pixels, UINT rowPitch);
  // Clears the back buffer to one colour (any sample count).
  bool Clear(const float colour[4]);

 private:
  HWND m_window = nullptr;
  HRESULT m_result = E_FAIL;
  ComRef<IDXGISwapChain> m_swapChain;
  ComRef<ID3D11Device> m_device;
  ComRef<ID3D11DeviceContext> m_context;
};
