#pragma once
#include <d3d11.h>
#include <dxgi.h>

#include <cstdint>
#include <vector>

#include "readback/frame_probe.h"

class GenerationRequest;

// TileCapture with its inputs named: the request it serves and the swap
// chain, device and context to read from (any may be null; that is logged as
// a failure to get the back buffer). Copies the back buffer's centred square
// into a free slot of the readback ring and ends the cell's hand-over with
// the copy issued (or why there is none); the tile is written later.
void CaptureTile(GenerationRequest& request, IDXGISwapChain* swapChain, ID3D11Device* device,
                 ID3D11DeviceContext* context);
// Each Present: hands the tiles whose copy the GPU has finished to the
// writer thread. Never waits for the GPU.
void CollectTiles(ID3D11DeviceContext* context);
// Whether a slot of the ring is free for another tile.
bool TileSlotFree();
// Tiles copied that have not reached the writer yet.
int TilesInFlight();
// Copies the lines of this Present's frame (its number given) into a free
// slot of the frame probe; false when none is free or the frame could not be
// sampled. Never waits for the GPU.
bool SampleFrameLines(IDXGISwapChain* swapChain, ID3D11Device* device, ID3D11DeviceContext* context,
                      std::uint64_t present);
// Each Present: the lines of the frames the GPU has copied, oldest first,
// to the sink. Never waits for the GPU.
void CollectSampledFrames(ID3D11DeviceContext* context, SampledFrameSink& sink);
// Frames sampled whose lines have not been compared yet.
int SamplesInFlight();
// Releases the ring's textures (for a test that is done with its device);
// only once no tile is in flight.
void ReleaseTileCapture();
