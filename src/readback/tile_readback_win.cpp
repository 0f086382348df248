/*
 * Ties the tile ring and the frame probe's ring to Direct3D, both sharing one texture for resolved
 * multisampled frames. Each sampling or copying call stores the frame, its context and any row
 * list in that ring's GpuSide, builds a ReadbackDevice whose callbacks reach those fields through
 * its context pointer, runs the ring, and then clears the frame pointer again. Collecting sets
 * only the context, since mapping a slot needs no frame.
 */
#include "readback/tile_readback_win.h"

#include "base/log.h"
#include "texture/texture_codes.h"

// The lambdas capture nothing; each recovers its GpuSide from device.context, so a device is
// usable only while this GpuSide lives and its fields are set.
template <class Ring, int kSlots>
ReadbackDevice TileReadback::GpuSide<Ring, kSlots>::Device() {
  using Side = GpuSide<Ring, kSlots>;
  ReadbackDevice device;
  device.context = this;
  device.copy = [](void* context, int index) {
    Side& self = *static_cast<Side*>(context);
    // With a row list set (probe sampling), the listed rows are copied; otherwise the centred
    // square.
    if (self.sampleRows != nullptr)
      return CopyFrameRows(*self.frame, *self.sampleRows, *self.resolved, self.slots[index]);
    return CopyCentredSquare(*self.frame, *self.resolved, self.slots[index]);
  };
  device.copyDone = [](void* context, int index) {
    const Side& self = *static_cast<Side*>(context);
    return self.slots[index].CopyDone(self.context);
  };
  device.map = [](void* context, int index, ImageView* view) {
    const Side& self = *static_cast<Side*>(context);
    return self.slots[index].Map(self.context, view);
  };
  device.unmap = [](void* context, int index) {
    const Side& self = *static_cast<Side*>(context);
    self.slots[index].Unmap(self.context);
  };
  return device;
}

Result TileReadback::CopyTile(const BackBufferFrame& frame, const TileTarget& target) {
  m_tiles.frame = &frame;
  m_tiles.context = frame.context;
  m_tiles.resolved = &m_resolved;
  const Result issued = m_tiles.ring.Issue(m_tiles.Device(), target);
  // The frame is the caller's and is valid only during this call, so no later callback may reach
  // it.
  m_tiles.frame = nullptr;
  if (issued.Ok()) return issued;
  // Every failure is logged and returned: an invalid argument as a crop failure, any other code as
  // a capture failure.
  if (issued.Code() == kTextureInvalidArgument) {
    LogError("Could not crop captured image. %s", issued.Text().c_str());
  } else {
    LogError("Could not capture backbuffer. %s", issued.Text().c_str());
  }
  return issued;
}

void TileReadback::CollectTiles(ID3D11DeviceContext* context) {
  if (context == nullptr || m_tiles.ring.InFlight() == 0) return;
  // The map and unmap callbacks use the context given now, not the one stored from the frame at
  // copy time.
  m_tiles.context = context;
  m_tiles.ring.Collect(m_tiles.Device(), m_writer);
}

bool TileReadback::SampleFrame(const BackBufferFrame& frame, std::uint64_t present,
                               const std::vector<std::uint32_t>& rows) {
  // Checked first so that a full ring returns false without a call into the ring or a warning.
  if (!m_samples.ring.HasFreeSlot()) return false;
  m_samples.sampleRows = &rows;
  m_samples.frame = &frame;
  m_samples.context = frame.context;
  m_samples.resolved = &m_resolved;
  const Result sampled = m_samples.ring.Sample(m_samples.Device(), present, rows);
  m_samples.frame = nullptr;
  m_samples.sampleRows = nullptr;
  if (sampled.Ok()) return true;
  // A frame the tile could not be taken from either (its format, higher
  // than wide) is the tile's to tell.
  const bool frameUnfit = sampled.Code() == kTextureNotSupported || sampled.Code() == kTextureInvalidArgument;
  // Unfit frames are left for the tile path to report, and any other failure is warned about once
  // per object.
  if (!frameUnfit && !m_sampleFailureTold) {
    m_sampleFailureTold = true;
    LogWarning("Could not sample the frame: nothing can be proven, each cell waits its bound. %s",
               sampled.Text().c_str());
  }
  return false;
}

void TileReadback::CollectSampledFrames(ID3D11DeviceContext* context, SampledFrameSink& sink) {
  if (context == nullptr || m_samples.ring.InFlight() == 0) return;
  m_samples.context = context;
  m_samples.ring.Collect(m_samples.Device(), sink);
}
