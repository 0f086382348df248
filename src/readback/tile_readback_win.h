#pragma once
// The GPU side of tiles on the render thread, with one owner: the ring of
// staging slots the tiles are copied into and the writer thread they go to,
// the frame probe's ring for the frames' sampled lines, and the texture a
// multisampled frame is resolved into. Everything is freed with it: the
// writer writes what is queued and its thread ends, the textures are
// released. Render thread only (the writer thread is the writer's own).
#include <d3d11.h>

#include <cstdint>

#include "readback/back_buffer_square_win.h"
#include "readback/frame_probe.h"
#include "readback/readback_ring.h"
#include "readback/staging_slot_win.h"
#include "readback/tile_writer.h"
#include "texture/com_ref_win.h"

class TileReadback {
 public:
  // `save`: how the writer thread writes a tile.
  explicit TileReadback(TileWriter::SaveFunction save) : m_writer(save) {}
  TileReadback(const TileReadback&) = delete;
  TileReadback& operator=(const TileReadback&) = delete;

  // Copies the frame's centred square into a free slot for the target,
  // without waiting for the GPU; its write is told to the target later.
  // A success, or why nothing was copied (logged; the target is not told).
  Result CopyTile(const BackBufferFrame& frame, const TileTarget& target);
  // Each Present: hands the tiles whose copy the GPU has finished to the
  // writer thread. Never waits for the GPU.
  void CollectTiles(ID3D11DeviceContext* context);
  // Whether a slot of the ring is free for another tile.
  bool TileSlotFree() const { return m_tiles.ring.HasFreeSlot(); }
  // Tiles copied that have not reached the writer yet.
  int TilesInFlight() const { return m_tiles.ring.InFlight(); }

  // Copies the listed rows of this Present's frame (its number given) into
  // a free slot of the frame probe; false when none is free or the frame
  // cannot be sampled. A failure of the GPU is said once: nothing can then
  // be proven and each cell waits its bound. Never waits for the GPU.
  bool SampleFrame(const BackBufferFrame& frame, std::uint64_t present, const std::vector<std::uint32_t>& rows);
  // Each Present: the lines of the frames the GPU has copied, oldest first,
  // to the sink. Never waits for the GPU.
  void CollectSampledFrames(ID3D11DeviceContext* context, SampledFrameSink& sink);
  // Frames sampled whose lines have not been handed on yet.
  int SamplesInFlight() const { return m_samples.ring.InFlight(); }

 private:
  // One ring's Direct3D side: its slots, and the frame being copied now.
  template <class Ring, int kSlots>
  struct GpuSide {
    Ring ring;
    StagingSlot slots[kSlots];
    const std::vector<std::uint32_t>* sampleRows = nullptr;  // null: the whole square
    const BackBufferFrame* frame = nullptr;
    ID3D11DeviceContext* context = nullptr;
    ComRef<ID3D11Texture2D>* resolved = nullptr;
    ReadbackDevice Device();
  };

  TileWriter m_writer;
  ComRef<ID3D11Texture2D> m_resolved;
  GpuSide<ReadbackRing, ReadbackRing::kSlots> m_tiles;
  GpuSide<FrameProbe, FrameProbe::kSlots> m_samples;
  bool m_sampleFailureTold = false;
};
