#pragma once
// Whether a frame shows an earlier frame's view moved by a known number of
// pixels: the proof that the game shows the camera where it was put. Two
// frames' sampled rows are paired where the later frame's row y shows what
// the earlier frame's row y + dy showed, and their pixels compared dx
// apart. What the whole frame does alike (exposure drifting as the eye
// adapts, a flicker of the frame's brightness) is taken out first: the
// median difference over every colour channel of the pixels compared, and
// pixels with a channel at 0 or 255 (which a brighter or darker frame may
// have clipped) are left out. Pixels seen to move while the view stood
// still (water, an animated HUD) are left out too. Platform-free.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "readback/frame_probe.h"

// A pixel differs when a colour channel, the whole frame's difference taken
// out, moved by more than this.
constexpr int kShiftChannelTolerance = 8;

// A frame shows a view at a shift when at most this share of the pixels
// compared differ: a few pixels of detail that refines, not a view a pixel
// off (a quarter of a ground's small features then differ).
constexpr float kShiftMatchShare = 0.05f;

struct ShiftMatch {
  std::size_t compared = 0;  // pixels compared (both frames' rows, overlapping, steady)
  float share = 1.0f;        // of those, the share that differ
};

// `later` against `earlier` when later(x, y) shows earlier(x + dx, y + dy).
// `moving` (one byte per pixel of earlier's samples; may be null) marks
// places seen moving while earlier's view stood: a pair is left out when
// earlier's pixel is marked (moving ground, as water) or earlier's pixel at
// later's place on the screen is (a HUD, which does not move with the
// view). Nothing compared for samples of other
// formats or widths.
ShiftMatch MatchAtShift(const FrameLines& earlier, const FrameLines& later, int dx, int dy,
                        const std::vector<std::uint8_t>* moving);

// Marks in `moving` (sized to `view`'s pixels) each pixel of `view` that
// differs from `again`, a later frame of the same view (the same rows), the
// whole frame's difference taken out. Marks add up over calls.
void MarkMovingPixels(const FrameLines& view, const FrameLines& again, std::vector<std::uint8_t>* moving);

// `moving` (marks over `view`'s pixels) carried to the same places on the
// screen in `other`'s pixels (rows `view` does not have: unmarked): what
// stays on the screen as the view moves, a HUD, is known moving at once.
std::vector<std::uint8_t> MovingAtSameScreenPlaces(const FrameLines& view, const std::vector<std::uint8_t>& moving,
                                                   const FrameLines& other);

// The rows to sample of a frame `frameHeight` high: the home rows (spread
// evenly, away from the edges), and, for a view expected to move `dy`
// pixels down from the last one proven, the rows that show what that
// view's home rows showed (y - dy, those inside the frame). Ascending, no
// row twice, at most kMaxSampledRows.
constexpr std::uint32_t kHomeRows = 16;
constexpr std::uint32_t kMaxSampledRows = 2 * kHomeRows;
std::vector<std::uint32_t> RowsToSample(std::uint32_t frameHeight, int dy);
// How many home rows a view moved `dy` down still has in common with the
// last one.
std::uint32_t RowsInCommon(std::uint32_t frameHeight, int dy);
