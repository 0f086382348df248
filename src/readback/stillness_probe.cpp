/*
 * Samples a few rows of frames into a four-slot ring and, once the GPU reports a copy done,
 * compares each frame with the one sampled just before it. Sample takes the first free slot and
 * records the frame's present number. Collect takes the used slot with the lowest number, maps it,
 * packs its rows with CopyLines and checks them with FramesAlike against the rows kept from the
 * previous sample. m_previous and m_previousPresent carry those rows between calls, and a
 * comparison is pushed only when the two present numbers are consecutive.
 */
#include "readback/stillness_probe.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/log.h"
#include "texture/dxgi_format.h"

std::uint32_t StillLines::Row(std::uint32_t side, std::uint32_t index) {
  // For side 100, Count is 16, so index 0 gives 100/32 = 3 and index 15 gives 31*100/32 = 96. For
  // side 4, every row is sampled: rows 0, 1, 2 and 3.
  const std::uint32_t count = Count(side);
  // Count is 0 only for side 0, and returning here keeps the division below from dividing by zero.
  if (count == 0) return 0;
  // Centred in equal bands, so no line sits on the square's edge.
  return static_cast<std::uint32_t>((2ull * index + 1ull) * side / (2ull * count));
}

FrameLines CopyLines(const ImageView& view) {
  FrameLines lines;
  const std::uint32_t bytes = BitsPerPixel(view.format) / 8;
  // Formats under 8 bits a pixel, a null pointer or a pitch shorter than one row leave pixels
  // empty, which FramesAlike never calls alike.
  if (bytes == 0 || view.pixels == nullptr || view.rowPitch < static_cast<std::size_t>(view.width) * bytes) {
    return lines;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(view.width) * bytes;
  lines.format = view.format;
  lines.width = view.width;
  lines.height = view.height;
  lines.pixels.resize(rowBytes * view.height);
  for (std::uint32_t y = 0; y < view.height; ++y) {
    // Only width*bytes of each row are kept and the pitch padding is dropped, so two samples of
    // one shape line up byte for byte.
    std::memcpy(&lines.pixels[y * rowBytes], view.pixels + y * view.rowPitch, rowBytes);
  }
  return lines;
}

namespace {

// These formats have colour in the first three bytes of each 4-byte pixel, and only they get the
// channel tolerance.
bool EightBitColour(std::uint32_t format) {
  switch (format) {
    case dxgi::kR8G8B8A8Unorm:
    case dxgi::kR8G8B8A8UnormSrgb:
    case dxgi::kB8G8R8A8Unorm:
    case dxgi::kB8G8R8X8Unorm:
    case dxgi::kB8G8R8A8UnormSrgb:
    case dxgi::kB8G8R8X8UnormSrgb:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool FramesAlike(const FrameLines& a, const FrameLines& b) {
  if (a.format != b.format || a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size() ||
      a.pixels.empty()) {
    return false;
  }
  const std::uint32_t bytes = BitsPerPixel(a.format) / 8;
  if (bytes == 0) return false;
  const bool colour = EightBitColour(a.format);
  const int tolerance = colour ? kStillChannelTolerance : 0;
  const std::uint32_t compared = colour ? 3 : bytes;  // the alpha or padding byte is last
  const std::size_t pixels = a.pixels.size() / bytes;
  const std::size_t allowed = pixels / kStillOddPixelsPer;
  std::size_t odd = 0;
  for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
    const std::uint8_t* p = &a.pixels[pixel * bytes];
    const std::uint8_t* q = &b.pixels[pixel * bytes];
    for (std::uint32_t channel = 0; channel < compared; ++channel) {
      if (std::abs(static_cast<int>(p[channel]) - static_cast<int>(q[channel])) > tolerance) {
        // A pixel counts once however many of its channels differ; break moves on to the next
        // pixel.
        if (++odd > allowed) return false;
        break;
      }
    }
  }
  return true;
}

bool StillnessProbe::HasFreeSlot() const { return InFlight() < kSlots; }

int StillnessProbe::InFlight() const {
  int used = 0;
  for (const Slot& slot : m_slots) used += slot.used ? 1 : 0;
  return used;
}

bool StillnessProbe::Sample(const ReadbackDevice& device, std::uint64_t present) {
  for (int index = 0; index < kSlots; ++index) {
    Slot& slot = m_slots[index];
    if (slot.used) continue;
    // A failed copy leaves this slot free and tries no other slot.
    if (!device.copy(device.context, index)) return false;
    slot.used = true;
    slot.present = present;
    return true;
  }
  return false;
}

StillnessProbe::Slot* StillnessProbe::Oldest() {
  Slot* oldest = nullptr;
  for (Slot& slot : m_slots) {
    // The strict comparison lets the earlier array slot win between equal present numbers.
    if (slot.used && (oldest == nullptr || slot.present < oldest->present)) oldest = &slot;
  }
  return oldest;
}

void StillnessProbe::Collect(const ReadbackDevice& device, std::vector<FrameComparison>* comparisons) {
  for (Slot* slot = Oldest(); slot != nullptr; slot = Oldest()) {
    // The slot's array index is what the device callbacks address.
    const int index = static_cast<int>(slot - m_slots);
    // Mapping before the query reports done would wait for the GPU inside
    // the game's frame.
    if (!device.copyDone(device.context, index)) break;
    ImageView view{};
    const TextureResult mapped = device.map(device.context, index, &view);
    const std::uint64_t present = slot->present;
    // The slot is freed whether or not the map succeeded; unmap is called only after a successful
    // map.
    slot->used = false;
    if (mapped != kTextureOk) {
      // A frame not compared only delays stillness: nothing to stop for,
      // and said once.
      if (!m_mapFailureTold) LogWarning("Could not map a frame sample for \"Until still\". Result 0x%X", mapped);
      m_mapFailureTold = true;
      // With 0 meaning no frame kept, the next mapped frame becomes the reference and is not
      // compared.
      m_previousPresent = 0;
      continue;
    }
    FrameLines lines = CopyLines(view);
    device.unmap(device.context, index);
    // Frames 41 then 42 give a comparison; 41 then 43 do not, but 43 is kept for 44.
    if (m_previousPresent != 0 && m_previousPresent + 1 == present) {
      comparisons->push_back({present, FramesAlike(m_previous, lines)});
    }
    m_previous = std::move(lines);
    m_previousPresent = present;
  }
}
