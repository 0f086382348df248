#pragma once
// "Until still": whether successive frames are alike, learnt without
// waiting for the GPU or reading whole frames back. Of each frame asked
// about, a few lines across the tile's square are copied into one of a small
// ring of staging slots and marked with a query (as the tile ring does); a
// later Present maps the slot once its query says the copy is done and
// compares the lines with those of the frame before. Render thread only.
#include <cstdint>
#include <vector>

#include "readback/readback_ring.h"
#include "texture/image.h"

// Lines sampled across a square of this side, at most kLines of them,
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

// A sample's pixels, rows packed, as kept from one frame to the next.
struct FrameLines {
  std::uint32_t format = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};
FrameLines CopyLines(const ImageView& view);
// False for samples of different shapes or formats.
bool FramesAlike(const FrameLines& a, const FrameLines& b);

// Frame `present` compared with frame `present` - 1.
struct FrameComparison {
  std::uint64_t present = 0;
  bool alike = false;
  bool operator==(const FrameComparison&) const = default;
};

class StillnessProbe {
 public:
  static constexpr int kSlots = 4;

  bool HasFreeSlot() const;
  int InFlight() const;
  // Copies frame `present`'s lines into a free slot (device.copy). False
  // when no slot is free or the copy failed.
  bool Sample(const ReadbackDevice& device, std::uint64_t present);
  // Oldest first, maps the slots whose copy is done and compares each frame
  // with the one sampled before it; only a frame whose predecessor was
  // sampled too gives a comparison. Stops at the first slot still copying.
  void Collect(const ReadbackDevice& device, std::vector<FrameComparison>* comparisons);

 private:
  struct Slot {
    bool used = false;
    std::uint64_t present = 0;
  };
  Slot* Oldest();

  Slot m_slots[kSlots];
  FrameLines m_previous;
  std::uint64_t m_previousPresent = 0;  // 0: none kept
  bool m_mapFailureTold = false;
};
