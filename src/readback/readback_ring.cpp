#include "readback/readback_ring.h"

#include "base/log.h"

int ReadbackRing::InFlight() const {
  int used = 0;
  for (const Slot& slot : m_slots) used += slot.used ? 1 : 0;
  return used;
}

bool ReadbackRing::Issue(const ReadbackDevice& device, const TileTarget& target) {
  for (int index = 0; index < kSlots; ++index) {
    Slot& slot = m_slots[index];
    if (slot.used) continue;
    if (!device.copy(device.context, index)) return false;
    slot.used = true;
    slot.order = ++m_issued;
    slot.target = target;
    return true;
  }
  return false;
}

ReadbackRing::Slot* ReadbackRing::Oldest() {
  Slot* oldest = nullptr;
  for (Slot& slot : m_slots) {
    if (slot.used && (oldest == nullptr || slot.order < oldest->order)) oldest = &slot;
  }
  return oldest;
}

int ReadbackRing::Collect(const ReadbackDevice& device, TileWriter& writer) {
  int freed = 0;
  for (Slot* slot = Oldest(); slot != nullptr && writer.HasRoom(); slot = Oldest()) {
    const int index = static_cast<int>(slot - m_slots);
    // Mapping before the query reports done would wait for the GPU inside
    // the game's frame.
    if (!device.copyDone(device.context, index)) break;
    ImageView view{};
    const TextureResult mapped = device.map(device.context, index, &view);
    if (mapped == kTextureOk) {
      writer.Push(slot->target, view);
      device.unmap(device.context, index);
    } else {
      LogError("Could not map the captured tile. Result 0x%X", mapped);
      ReportTileWrite(slot->target, mapped);
    }
    slot->used = false;
    slot->target = TileTarget{};
    ++freed;
  }
  return freed;
}
