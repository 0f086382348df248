#pragma once
// Reading tiles back from the GPU without waiting for it: each tile's frame
// is copied into one of a ring of staging slots and marked with a query;
// a later Present maps the slot only once its query says the copy is done,
// and hands the pixels to the writer. Render thread only.
#include "readback/slot_ring.h"
#include "readback/tile_writer.h"

class ReadbackRing {
 public:
  static constexpr int kSlots = 3;

  bool HasFreeSlot() const { return m_slots.HasFreeSlot(); }
  // Slots whose tile has not reached the writer yet.
  int InFlight() const { return m_slots.InFlight(); }
  // Copies this frame's tile into a free slot for the target. A failure
  // when no slot is free or the copy failed (the target is not told: the
  // caller still holds the cell).
  Result Issue(const ReadbackDevice& device, const TileTarget& target) { return m_slots.Issue(device, target); }
  // Hands to the writer, oldest first, the slots whose copy is done, while
  // the writer has room; a slot whose map fails tells its target. Stops at
  // the first slot still copying, so tiles reach the writer in order.
  // Returns the slots freed.
  int Collect(const ReadbackDevice& device, TileWriter& writer);

 private:
  SlotRing<TileTarget, kSlots> m_slots;
};
