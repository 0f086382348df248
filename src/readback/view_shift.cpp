#include "readback/view_shift.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "texture/dxgi_format.h"

namespace {

bool Comparable(const FrameLines& a, const FrameLines& b) {
  const std::uint32_t bytes = BitsPerPixel(a.format) / 8;
  return bytes != 0 && a.format == b.format && a.width == b.width && a.width != 0 && a.rows.size() == a.height &&
         b.rows.size() == b.height && a.pixels.size() == static_cast<std::size_t>(a.width) * a.height * bytes &&
         b.pixels.size() == static_cast<std::size_t>(b.width) * b.height * bytes;
}

// The index of the sample's row showing frame row y, or -1.
int RowIndex(const FrameLines& lines, std::int64_t y) {
  const auto found = std::lower_bound(lines.rows.begin(), lines.rows.end(), y,
                                      [](std::uint32_t row, std::int64_t wanted) { return row < wanted; });
  if (found == lines.rows.end() || *found != y) return -1;
  return static_cast<int>(found - lines.rows.begin());
}

// The pairs of pixels compared: earlier's pixel index and later's, for
// each row of `later` whose shifted row `earlier` has, over the columns
// both frames show; with them, earlier's pixel at later's place on the
// screen (or kNoPixel), for what stays on the screen as the view moves.
constexpr std::size_t kNoPixel = static_cast<std::size_t>(-1);
template <class Visit>
void ForEachPair(const FrameLines& earlier, const FrameLines& later, int dx, int dy, Visit visit) {
  const std::int64_t width = later.width;
  const std::int64_t first = std::max<std::int64_t>(0, -dx);
  const std::int64_t end = std::min<std::int64_t>(width, width - dx);
  if (first >= end) return;
  for (std::uint32_t row = 0; row < later.height; ++row) {
    const int from = RowIndex(earlier, static_cast<std::int64_t>(later.rows[row]) + dy);
    if (from < 0) continue;
    const int sameRow = RowIndex(earlier, later.rows[row]);
    const std::size_t laterBase = static_cast<std::size_t>(row) * later.width;
    const std::size_t earlierBase = static_cast<std::size_t>(from) * earlier.width;
    const std::size_t sameBase = sameRow < 0 ? 0 : static_cast<std::size_t>(sameRow) * earlier.width;
    for (std::int64_t x = first; x < end; ++x) {
      visit(earlierBase + static_cast<std::size_t>(x + dx), laterBase + static_cast<std::size_t>(x),
            sameRow < 0 ? kNoPixel : sameBase + static_cast<std::size_t>(x));
    }
  }
}

// The median of later - earlier over every colour channel of the pairs,
// kept as a histogram of the 511 differences: one value for the whole
// frame, as exposure and flicker move every channel alike. (Taken per
// channel it would also take out a smooth ramp of one colour moved along
// itself, and two places on such ground would look the same.)
class ChannelMedians {
 public:
  void Add(const std::uint8_t* earlier, const std::uint8_t* later) {
    for (int channel = 0; channel < 3; ++channel) {
      ++m_counts[static_cast<std::size_t>(later[channel] - earlier[channel] + 255)];
    }
    m_values += 3;
  }
  std::array<int, 3> Medians() const {
    int median = 0;
    std::size_t seen = 0;
    for (std::size_t bin = 0; bin < m_counts.size(); ++bin) {
      seen += m_counts[bin];
      if (2 * seen >= m_values) {
        median = static_cast<int>(bin) - 255;
        break;
      }
    }
    return {median, median, median};
  }

 private:
  std::array<std::size_t, 511> m_counts{};
  std::size_t m_values = 0;
};

bool Differs(const std::uint8_t* earlier, const std::uint8_t* later, const std::array<int, 3>& medians) {
  for (int channel = 0; channel < 3; ++channel) {
    const int difference = later[channel] - earlier[channel] - medians[channel];
    if (std::abs(difference) > kShiftChannelTolerance) return true;
  }
  return false;
}

// Calls counted(earlierPixel, differs) for every pair compared, after the
// medians are known (8-bit colour), or byte for byte (others). A pair is
// left out when either pixel's place was seen moving: earlier's on the
// ground (water), or later's on the screen (a HUD stays where it is).
template <class Counted>
void ComparePairs(const FrameLines& earlier, const FrameLines& later, int dx, int dy,
                  const std::vector<std::uint8_t>* moving, Counted counted) {
  const std::uint32_t bytes = BitsPerPixel(earlier.format) / 8;
  const auto steady = [moving](std::size_t from, std::size_t sameScreen) {
    if (moving == nullptr) return true;
    const bool fromMoving = from < moving->size() && (*moving)[from] != 0;
    const bool screenMoving = sameScreen != kNoPixel && sameScreen < moving->size() && (*moving)[sameScreen] != 0;
    return !fromMoving && !screenMoving;
  };
  if (IsEightBitColour(earlier.format)) {
    // A channel at either end of its range may have been clipped by a
    // brightness change: that pair says nothing.
    const auto unclipped = [&](std::size_t from, std::size_t to) {
      const std::uint8_t* p = &earlier.pixels[from * bytes];
      const std::uint8_t* q = &later.pixels[to * bytes];
      for (int channel = 0; channel < 3; ++channel) {
        if (p[channel] == 0 || p[channel] == 255 || q[channel] == 0 || q[channel] == 255) return false;
      }
      return true;
    };
    ChannelMedians medians;
    ForEachPair(earlier, later, dx, dy, [&](std::size_t from, std::size_t to, std::size_t same) {
      if (steady(from, same) && unclipped(from, to)) {
        medians.Add(&earlier.pixels[from * bytes], &later.pixels[to * bytes]);
      }
    });
    const std::array<int, 3> offsets = medians.Medians();
    ForEachPair(earlier, later, dx, dy, [&](std::size_t from, std::size_t to, std::size_t same) {
      if (steady(from, same) && unclipped(from, to)) {
        counted(from, Differs(&earlier.pixels[from * bytes], &later.pixels[to * bytes], offsets));
      }
    });
    return;
  }
  ForEachPair(earlier, later, dx, dy, [&](std::size_t from, std::size_t to, std::size_t same) {
    if (steady(from, same)) {
      counted(from, std::memcmp(&earlier.pixels[from * bytes], &later.pixels[to * bytes], bytes) != 0);
    }
  });
}

}  // namespace

ShiftMatch MatchAtShift(const FrameLines& earlier, const FrameLines& later, int dx, int dy,
                        const std::vector<std::uint8_t>* moving) {
  ShiftMatch match;
  if (!Comparable(earlier, later)) return match;
  std::size_t differing = 0;
  ComparePairs(earlier, later, dx, dy, moving, [&](std::size_t, bool differs) {
    ++match.compared;
    if (differs) ++differing;
  });
  match.share = match.compared == 0
                    ? 1.0f
                    : static_cast<float>(static_cast<double>(differing) / static_cast<double>(match.compared));
  return match;
}

void MarkMovingPixels(const FrameLines& view, const FrameLines& again, std::vector<std::uint8_t>* moving) {
  const std::size_t pixels = static_cast<std::size_t>(view.width) * view.height;
  if (moving->size() != pixels) moving->assign(pixels, 0);
  if (!Comparable(view, again)) return;
  ComparePairs(view, again, 0, 0, nullptr, [moving](std::size_t pixel, bool differs) {
    if (differs) (*moving)[pixel] = 1;
  });
}

std::vector<std::uint8_t> MovingAtSameScreenPlaces(const FrameLines& view, const std::vector<std::uint8_t>& moving,
                                                   const FrameLines& other) {
  std::vector<std::uint8_t> carried(static_cast<std::size_t>(other.width) * other.height, 0);
  if (view.width != other.width || other.rows.size() != other.height ||
      moving.size() != static_cast<std::size_t>(view.width) * view.height) {
    return carried;
  }
  for (std::uint32_t row = 0; row < other.height; ++row) {
    const int from = RowIndex(view, other.rows[row]);
    if (from < 0) continue;
    std::copy_n(moving.begin() + static_cast<std::ptrdiff_t>(from) * view.width, other.width,
                carried.begin() + static_cast<std::ptrdiff_t>(row) * other.width);
  }
  return carried;
}

std::vector<std::uint32_t> RowsToSample(std::uint32_t frameHeight, int dy) {
  std::vector<std::uint32_t> rows;
  const std::uint32_t count = StillLines::Count(frameHeight) < kHomeRows ? StillLines::Count(frameHeight) : kHomeRows;
  for (std::uint32_t index = 0; index < count; ++index) {
    const std::uint32_t home = StillLines::Row(frameHeight, index);
    rows.push_back(home);
    const std::int64_t shifted = static_cast<std::int64_t>(home) - dy;
    if (dy != 0 && shifted >= 0 && shifted < static_cast<std::int64_t>(frameHeight)) {
      rows.push_back(static_cast<std::uint32_t>(shifted));
    }
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

std::uint32_t RowsInCommon(std::uint32_t frameHeight, int dy) {
  std::uint32_t common = 0;
  const std::uint32_t count = StillLines::Count(frameHeight);
  for (std::uint32_t index = 0; index < count; ++index) {
    const std::int64_t shifted = static_cast<std::int64_t>(StillLines::Row(frameHeight, index)) - dy;
    if (shifted >= 0 && shifted < static_cast<std::int64_t>(frameHeight)) ++common;
  }
  return common;
}
