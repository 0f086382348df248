#pragma once
#include <d3d11.h>
#include <dxgi.h>

class GenerationRequest;

// TileCapture with its inputs named: the request it serves and the swap
// chain, device and context to read from (any may be null; that is logged as
// a failure to get the back buffer).
void CaptureTile(GenerationRequest& request, IDXGISwapChain* swapChain, ID3D11Device* device,
                 ID3D11DeviceContext* context);
