#pragma once
// The one copy of the back buffer's centred square (as high as the frame,
// centred across it) that both the tiles and the frame probe take: every
// row of it for a tile, the sampled lines (StillLines) for the probe. A
// multisampled frame is resolved first (the staging textures take one
// sample per pixel). Render thread only.
#include <d3d11.h>
#include <dxgi.h>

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

enum class SquareRows {
  kAll,          // the whole square: a tile
  kSampledLines  // one row per sampled line: the frame probe's sample
};

// Copies the frame's centred square (its rows as asked) into the slot and
// ends the slot's copy. A multisampled frame is first resolved into
// `resolved`, a texture kept for the next frame. A failure with
// kTextureNotSupported for a format of no known size per pixel,
// kTextureInvalidArgument for a frame higher than wide (no square to take),
// or the failed call's HRESULT.
Result CopyCentredSquare(const BackBufferFrame& frame, SquareRows rows, ComRef<ID3D11Texture2D>& resolved,
                         StagingSlot& slot);
