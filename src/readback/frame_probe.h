#pragma once
// What the frames show, learnt without waiting for the GPU or reading whole
// frames back: of each frame sampled, a few whole rows are copied into one
// of a small ring of staging slots and marked with a query (as the tile ring
// does); a later Present maps the slot once its query says the copy is done
// and hands the rows on, in order. The capture proves with them that the
// game shows a pose (view_shift.h) and, under "Until still", sees when the
// frames stop changing. Render thread only.
#include <cstdint>
#include <vector>

#include "readback/slot_ring.h"
#include "texture/image.h"

// Lines sampled across a frame of this height, at most kLines of them,
// spread evenly and away from its edges.
struct StillLines {
  static constexpr std::uint32_t kLines = 16;
  static std::uint32_t Count(std::uint32_t side) { return side < kLines ? side : kLines; }
  // The square's row that line `index` samples.
  static std::uint32_t Row(std::uint32_t side, std::uint32_t index);
};

// Two frames are alike when at most one sampled pixel in kOddPixelsPer
// differs by more than kChannelTolerance in a colour channel (alpha left
// out): small enough that detail refining by a pixel shows, large enough
// that dither and a few animated pixels do not keep a scene from settling.
// Formats other than 8-bit RGBA and BGRA are compared byte for byte.
constexpr int kStillChannelTolerance = 2;
constexpr std::size_t kStillOddPixelsPer = 200;

// A sample's pixels, rows packed, as kept from one frame to the next:
// `height` rows `width` pixels wide, and the frame's row each one is
// (ascending; empty when not known).
struct FrameLines {
  std::uint32_t format = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<std::uint32_t> rows;
};
FrameLines CopyLines(const ImageView& view);
// False for samples of different shapes or formats.
bool FramesAlike(const FrameLines& a, const FrameLines& b);

// Where a sampled frame's lines go once they are read: the frame's Present
// number and its lines, or null when the sample was lost (its map failed).
class SampledFrameSink {
 public:
  virtual void FrameArrived(std::uint64_t present, const FrameLines* lines) = 0;

 protected:
  ~SampledFrameSink() = default;
};

class FrameProbe {
 public:
  // Enough for every frame to be sampled while the GPU is a few frames
  // behind.
  static constexpr int kSlots = 6;

  bool HasFreeSlot() const { return m_slots.HasFreeSlot(); }
  int InFlight() const { return m_slots.InFlight(); }
  // Copies frame `present`'s rows (listed, ascending) into a free slot
  // (device.copy). A failure when no slot is free or the copy failed.
  Result Sample(const ReadbackDevice& device, std::uint64_t present, const std::vector<std::uint32_t>& rows) {
    return m_slots.Issue(device, SampleTicket{present, rows});
  }
  // Oldest first, maps the slots whose copy is done and hands each frame's
  // lines to the sink (null for a sample that could not be mapped). Stops at
  // the first slot still copying, so frames arrive in order.
  void Collect(const ReadbackDevice& device, SampledFrameSink& sink);

 private:
  // Each slot carries the Present number of the frame copied into it and
  // the frame's rows it holds.
  struct SampleTicket {
    std::uint64_t present = 0;
    std::vector<std::uint32_t> rows;
  };
  SlotRing<SampleTicket, kSlots> m_slots;
  FrameLines m_lines;  // the frame being handed on, its buffer kept
  bool m_mapFailureTold = false;
};
