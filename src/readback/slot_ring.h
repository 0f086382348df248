#pragma once
// The CPU side of a ring of staging slots, shared by the tiles' ring and the
// frame probe: which slots hold a copy the GPU may still be making, a free
// slot for the next copy, and collecting in the order the copies were
// issued, each slot only once the device says its copy is done (mapping
// before that would wait for the GPU inside the game's frame). Render
// thread only.
#include <cstdint>

#include "base/result.h"
#include "texture/image.h"

// The code of an issue no slot was free for (E_FAIL, as the GPU side's
// other failures are HRESULTs).
constexpr std::uint32_t kNoFreeSlot = 0x80004005;

// The GPU side of a ring, one slot per staging texture and query. The DLL
// fills it with Direct3D 11 calls; tests with a fake device.
struct ReadbackDevice {
  void* context = nullptr;
  // Copies this frame's pixels into the slot, ends the slot's query after
  // them and lets the GPU start; never waits. The failure when nothing was
  // copied.
  Result (*copy)(void* context, int slot) = nullptr;
  // Whether the slot's query reports the copy done; never waits.
  bool (*copyDone)(void* context, int slot) = nullptr;
  // Maps the slot for reading, once its copy is done.
  Result (*map)(void* context, int slot, ImageView* view) = nullptr;
  void (*unmap)(void* context, int slot) = nullptr;
};

// `Payload` is what a slot carries from its copy to its collection (the
// tile's target, the frame's Present number).
template <class Payload, int kSlotCount>
class SlotRing {
 public:
  static constexpr int kSlots = kSlotCount;

  bool HasFreeSlot() const { return InFlight() < kSlots; }
  // Slots issued and not collected yet.
  int InFlight() const {
    int used = 0;
    for (const Slot& slot : m_slots) used += slot.used ? 1 : 0;
    return used;
  }
  // Copies into the free slot of the lowest index and keeps the payload
  // with it. A failure, nothing kept, when no slot is free (kNoFreeSlot) or
  // the copy failed (the copy's).
  Result Issue(const ReadbackDevice& device, const Payload& payload) {
    for (int index = 0; index < kSlots; ++index) {
      Slot& slot = m_slots[index];
      if (slot.used) continue;
      const Result copied = device.copy(device.context, index);
      if (!copied.Ok()) return copied;
      slot.used = true;
      slot.order = ++m_issued;
      slot.payload = payload;
      return copied;
    }
    return Result::Failure(CodeKind::kHresult, kNoFreeSlot, "copying the frame", "every staging slot is still in use");
  }
  // Oldest first, while `room()` says another may be taken: stops at the
  // first slot whose copy is not done, so later copies wait for it.
  // Otherwise maps the slot and calls `arrived(payload, view, result)` with
  // the mapped view (then unmaps it), or with a null view and the map's
  // result when it could not be mapped; the slot is free again either way.
  // Returns the slots collected.
  template <class Room, class Arrived>
  int Collect(const ReadbackDevice& device, Room room, Arrived arrived) {
    int collected = 0;
    for (int index = Oldest(); index >= 0 && room(); index = Oldest()) {
      if (!device.copyDone(device.context, index)) break;
      Slot& slot = m_slots[index];
      ImageView view{};
      const Result mapped = device.map(device.context, index, &view);
      const bool readable = mapped.Ok();
      arrived(static_cast<const Payload&>(slot.payload), readable ? &view : nullptr, mapped);
      if (readable) device.unmap(device.context, index);
      slot.used = false;
      slot.payload = Payload{};
      ++collected;
    }
    return collected;
  }

 private:
  struct Slot {
    bool used = false;
    std::uint64_t order = 0;  // the issue's number: collected lowest first
    Payload payload{};
  };
  int Oldest() const {
    int oldest = -1;
    for (int index = 0; index < kSlots; ++index) {
      const Slot& slot = m_slots[index];
      if (slot.used && (oldest < 0 || slot.order < m_slots[oldest].order)) oldest = index;
    }
    return oldest;
  }

  Slot m_slots[kSlots];
  std::uint64_t m_issued = 0;
};
