#pragma once
// The render thread's half of tile generation, at the start of every
// Present of the game's swap chain (test presents left out): hands the
// copies the GPU has finished to the writer thread and the sampled frames'
// lines to the cell's fence, counts the Present, samples the frame while a
// request runs and, once the cell handed over has settled, copies its tile
// (CopyTileFrame). A level change or Cancel ends the cell without a tile.
//
// It owns the GPU side of the tiles (TileReadback) and frees it when it
// goes. In the game it is made at start-up and stays, like the rest of the
// application, until the process ends.
#include <d3d11.h>
#include <dxgi.h>

#include <cstdint>

#include "generation/capture_pace.h"
#include "generation/level_check.h"
#include "generation/tile_save_win.h"
#include "readback/tile_readback_win.h"

class GenerationRequest;

class TileCapture {
 public:
  // `request` outlives it: the writer thread tells it the writes' ends.
  // `levelUnchanged` is the game's level check; tests without the game's
  // memory give their own, and may write tiles their own way (`save`).
  explicit TileCapture(GenerationRequest& request, bool (*levelUnchanged)(const CellHandOver&) = &LevelUnchanged,
                       TileWriter::SaveFunction save = &SaveTile);

  // One Present of the game's renderer, with the pose number the game had
  // taken when it began.
  void OnPresent(std::uint32_t takenPose);
  // The same with the swap chain, device and context named (any may be
  // null: then no frame is sampled or copied): the game's renderer's in the
  // game, a test's own swap chain in the tests.
  void OnPresent(IDXGISwapChain* swapChain, ID3D11Device* device, ID3D11DeviceContext* context,
                 std::uint32_t takenPose);

  TileReadback& Readback() { return m_readback; }

 private:
  // The cell handed over and claimed: copies the back buffer's centred
  // square into a free slot of the readback ring and ends the cell's
  // hand-over with the copy issued (or why there is none); the tile is
  // written later.
  void CopyTileFrame(const BackBufferFrame& frame, const Result& taken);

  GenerationRequest& m_request;
  bool (*m_levelUnchanged)(const CellHandOver&);
  TileReadback m_readback;
};
