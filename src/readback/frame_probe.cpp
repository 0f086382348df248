#include "readback/frame_probe.h"

#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "texture/dxgi_format.h"

std::uint32_t StillLines::Row(std::uint32_t side, std::uint32_t index) {
  const std::uint32_t count = Count(side);
  if (count == 0) return 0;
  // Centred in equal bands, so no line sits on the square's edge.
  return static_cast<std::uint32_t>((2ull * index + 1ull) * side / (2ull * count));
}

namespace {

// Into `lines`, reusing its buffer; empty when the view cannot be read.
void CopyLinesInto(const ImageView& view, FrameLines& lines) {
  lines.format = 0;
  lines.width = 0;
  lines.height = 0;
  lines.pixels.clear();
  const std::uint32_t bytes = BitsPerPixel(view.format) / 8;
  if (bytes == 0 || view.pixels == nullptr || view.rowPitch < static_cast<std::size_t>(view.width) * bytes) {
    return;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(view.width) * bytes;
  lines.format = view.format;
  lines.width = view.width;
  lines.height = view.height;
  lines.pixels.resize(rowBytes * view.height);
  for (std::uint32_t y = 0; y < view.height; ++y) {
    std::memcpy(&lines.pixels[y * rowBytes], view.pixels + y * view.rowPitch, rowBytes);
  }
}

}  // namespace

FrameLines CopyLines(const ImageView& view) {
  FrameLines lines;
  CopyLinesInto(view, lines);
  return lines;
}

namespace {

bool Comparable(const FrameLines& a, const FrameLines& b) {
  return a.format == b.format && a.width == b.width && a.height == b.height && a.pixels.size() == b.pixels.size() &&
         !a.pixels.empty() && BitsPerPixel(a.format) / 8 != 0;
}

// Pixels of the two samples that differ beyond `tolerance` in a colour
// channel (8-bit colour; other formats byte for byte), counting no further
// than `enough`.
std::size_t PixelsDiffering(const FrameLines& a, const FrameLines& b, int tolerance, std::size_t enough) {
  const std::uint32_t bytes = BitsPerPixel(a.format) / 8;
  const bool colour = IsEightBitColour(a.format);
  if (!colour) tolerance = 0;
  const std::uint32_t compared = colour ? 3 : bytes;  // the alpha or padding byte is last
  const std::size_t pixels = a.pixels.size() / bytes;
  std::size_t differing = 0;
  for (std::size_t pixel = 0; pixel < pixels && differing < enough; ++pixel) {
    const std::uint8_t* p = &a.pixels[pixel * bytes];
    const std::uint8_t* q = &b.pixels[pixel * bytes];
    for (std::uint32_t channel = 0; channel < compared; ++channel) {
      if (std::abs(static_cast<int>(p[channel]) - static_cast<int>(q[channel])) > tolerance) {
        ++differing;
        break;
      }
    }
  }
  return differing;
}

}  // namespace

bool FramesAlike(const FrameLines& a, const FrameLines& b) {
  if (!Comparable(a, b)) return false;
  const std::size_t pixels = a.pixels.size() / (BitsPerPixel(a.format) / 8);
  const std::size_t allowed = pixels / kStillOddPixelsPer;
  return PixelsDiffering(a, b, kStillChannelTolerance, allowed + 1) <= allowed;
}

void FrameProbe::Collect(const ReadbackDevice& device, SampledFrameSink& sink) {
  m_slots.Collect(
      device, [] { return true; },
      [this, &sink](const SampleTicket& ticket, const ImageView* view, const Result& mapped) {
        if (view == nullptr) {
          // A frame not seen only makes the capture wait longer: nothing to
          // stop for, and said once.
          if (!m_mapFailureTold) {
            LogWarning("Could not map a frame sample. %s", mapped.Text().c_str());
          }
          m_mapFailureTold = true;
          sink.FrameArrived(ticket.present, nullptr);
          return;
        }
        CopyLinesInto(*view, m_lines);
        // Rows the copy does not account for are no sample at all.
        if (m_lines.height != ticket.rows.size()) {
          sink.FrameArrived(ticket.present, nullptr);
          return;
        }
        m_lines.rows = ticket.rows;
        sink.FrameArrived(ticket.present, &m_lines);
      });
}
