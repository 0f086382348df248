#include "readback/readback_ring.h"

#include "base/log.h"

int ReadbackRing::Collect(const ReadbackDevice& device, TileWriter& writer) {
  return m_slots.Collect(
      device, [&writer] { return writer.HasRoom(); },
      [&writer](const TileTarget& target, const ImageView* view, TextureResult mapped) {
        if (view != nullptr) {
          writer.Push(target, *view);
          return;
        }
        LogError("Could not map the captured tile. Result 0x%X", mapped);
        ReportTileWrite(target, mapped);
      });
}
