#pragma once
// The copies taken of the back buffer: its centred square (as high as the
// frame, centred across it) for a tile, whole rows of it for the frame
// probe. A multisampled frame is resolved first (the staging textures take
// one sample per pixel). Render thread only.
#include <d3d11.h>
#include <dxgi.h>

#include <cstdint>
#include <vector>

#include "readback/staging_slot_win.h"
#include "texture/com_ref_win.h"

// One Present's back buffer, taken once for every copy made from it.
struct BackBufferFrame {
  ComRef<ID3D11Texture2D> texture;
  D3D11_TEXTURE2D_DESC description{};
  ID3D11Device* device = nullptr;
  ID3D11DeviceContext* context = nullptr;
};

// The swap chain's back buffer with the device and context to copy it
// with; E_POINTER when any of the three is missing, or GetBuffer's failure.
Result TakeBackBuffer(IDXGISwapChain* swapChain, ID3D11Device* device, ID3D11DeviceContext* context,
                      BackBufferFrame* frame);

// Copies the frame's centred square (its rows as asked) into the slot and
// ends the slot's copy. A multisampled frame is first resolved into
// `resolved`, a texture kept for the next frame. A failure with
// kTextureNotSupported for a format of no known size per pixel,
// kTextureInvalidArgument for a frame higher than wide (no square to take),
// or the failed call's HRESULT.
Result CopyCentredSquare(const BackBufferFrame& frame, ComRef<ID3D11Texture2D>& resolved, StagingSlot& slot);
// Copies the listed rows of the frame (each as wide as the frame, in the
// order listed) into the slot and ends the slot's copy; failures as above.
Result CopyFrameRows(const BackBufferFrame& frame, const std::vector<std::uint32_t>& rows,
                     ComRef<ID3D11Texture2D>& resolved, StagingSlot& slot);
