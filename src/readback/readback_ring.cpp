#include "readback/readback_ring.h"

#include "base/log.h"

int ReadbackRing::Collect(const ReadbackDevice& device, TileWriter& writer) {
  return m_slots.Collect(
      device, [&writer] { return writer.HasRoom(); },
      [&writer](const TileTarget& target, const ImageView* view, const Result& mapped) {
        if (view != nullptr) {
          writer.Push(target, *view);
          return;
        }
        LogError("Could not map the captured tile. Result 0x%X: %s", static_cast<unsigned>(mapped.Code()),
                 mapped.Cause().c_str());
        ReportTileWrite(target, mapped);
      });
}
