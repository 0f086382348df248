/*
 * Drains the slot ring into the tile writer, but only while the writer has room. Mapped tiles are
 * pushed; a failed map is logged and reported to the tile's target.
 */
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
        LogError("Could not map the captured tile. %s", mapped.Text().c_str());
        ReportTileWrite(target, mapped);
      });
}
