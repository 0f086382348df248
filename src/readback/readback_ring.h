#pragma once
// Reading tiles back from the GPU without waiting for it: each tile's frame
// is copied into one of a ring of staging slots and marked with a query;
// a later Present maps the slot only once its query says the copy is done,
// and hands the pixels to the writer. Render thread only.
#include <cstdint>

#include "readback/tile_writer.h"
#include "texture/image.h"
#include "texture/texture_result.h"

// The GPU side of the ring, one slot per staging texture and query. The DLL
// fills it with Direct3D 11 calls; tests with a fake device.
struct ReadbackDevice {
  void* context = nullptr;
  // Copies this frame's tile into the slot, ends the slot's query after it
  // and lets the GPU start; never waits. False (logged) on failure.
  bool (*copy)(void* context, int slot) = nullptr;
  // Whether the slot's query reports the copy done; never waits.
  bool (*copyDone)(void* context, int slot) = nullptr;
  // Maps the slot for reading, once its copy is done.
  TextureResult (*map)(void* context, int slot, ImageView* view) = nullptr;
  void (*unmap)(void* context, int slot) = nullptr;
};

class ReadbackRing {
 public:
  static constexpr int kSlots = 3;

  bool HasFreeSlot() const { return InFlight() < kSlots; }
  // Slots whose tile has not reached the writer yet.
  int InFlight() const;
  // Copies this frame's tile into a free slot for the target. False when no
  // slot is free or the copy failed (the target is not told: the caller
  // still holds the cell).
  bool Issue(const ReadbackDevice& device, const TileTarget& target);
  // Hands to the writer, oldest first, the slots whose copy is done, while
  // the writer has room; a slot whose map fails tells its target. Stops at
  // the first slot still copying, so tiles reach the writer in order.
  // Returns the slots freed.
  int Collect(const ReadbackDevice& device, TileWriter& writer);

 private:
  struct Slot {
    bool used = false;
    std::uint64_t order = 0;
    TileTarget target;
  };
  Slot* Oldest();

  Slot m_slots[kSlots];
  std::uint64_t m_issued = 0;
};
