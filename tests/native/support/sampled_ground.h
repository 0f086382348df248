#pragma once
// Frames of a made-up ground as the frame probe samples them: rows of a
// frame whose top-left pixel shows ground pixel (left, top). The ground has
// detail at every scale a test needs: blocks of 4 pixels, each a colour of
// its own, so no shift but the right one lines two views up.
#include <cstdint>
#include <vector>

#include "readback/frame_probe.h"

namespace sampled_ground {

constexpr std::uint32_t kB8G8R8A8 = 87;

inline std::uint8_t Channel(std::int64_t x, std::int64_t y, int channel) {
  std::uint32_t h = static_cast<std::uint32_t>((x >> 2) * 73856093) ^ static_cast<std::uint32_t>((y >> 2) * 19349663) ^
                    static_cast<std::uint32_t>(channel * 83492791);
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  // Away from 0 and 255, so brightness moves do not clip.
  return static_cast<std::uint8_t>(40 + h % 176);
}

// What a frame `width` wide shows on `rows`, its top-left at ground (left,
// top); `brightness` added to every colour channel; `uniform` draws one
// colour everywhere.
inline FrameLines Frame(std::int64_t left, std::int64_t top, std::uint32_t width,
                        const std::vector<std::uint32_t>& rows, int brightness = 0, bool uniform = false) {
  FrameLines lines;
  lines.format = kB8G8R8A8;
  lines.width = width;
  lines.height = static_cast<std::uint32_t>(rows.size());
  lines.rows = rows;
  lines.pixels.resize(static_cast<std::size_t>(width) * rows.size() * 4);
  for (std::size_t row = 0; row < rows.size(); ++row) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* pixel = &lines.pixels[(row * width + x) * 4];
      for (int channel = 0; channel < 3; ++channel) {
        const int value = (uniform ? 100 : Channel(left + x, top + rows[row], channel)) + brightness;
        pixel[channel] = static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
      }
      pixel[3] = 255;
    }
  }
  return lines;
}

}  // namespace sampled_ground
