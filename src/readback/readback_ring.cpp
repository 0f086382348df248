#include "readback/readback_ring.h"

#include "base/log.h"
#include "readback/gpu_result_text.h"

int ReadbackRing::Collect(const ReadbackDevice& device, TileWriter& writer) {
  return m_slots.Collect(
      device, [&writer] { return writer.HasRoom(); },
      [&writer](const TileTarget& target, const ImageView* view, TextureResult mapped) {
        if (view != nullptr) {
          writer.Push(target, *view);
          return;
        }
        LogError("Could not map the captured tile. Result 0x%X: %s", mapped, GpuResultText(mapped).c_str());
        ReportTileWrite(target, mapped);
      });
}
