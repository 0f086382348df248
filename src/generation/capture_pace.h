#pragma once
// The pace of a run: how its cells settle, and what their frame counts say.
#include <cstdint>
#include <string>
#include <vector>

#include "capture_files/capture_files.h"
#include "generation/cell_fence.h"

// Whether the render lag is measured: on, unless the environment variable
// VANTOREL_MEASURE_RENDER_LAG is "off" when the request is made (a switch
// for developers comparing the two).
bool RenderLagMeasured();

// How a level of run.txt settles, brought into range.
SettleSettings SettleOf(const RunRecord& record);

// "Settle: 3 frames, 1000 ms, until still off".
std::string SettleText(const SettleSettings& settle);

// The frames each cell took, from the first Present after its pose was
// published to the Present copied, inclusive.
struct FrameCounts {
  std::vector<std::uint64_t> perCell;
  // Cells taken before "Settle ms" had passed, as the frames were still.
  std::size_t still = 0;
  // Cells whose view was proven, and the largest render lag among them.
  std::size_t changeSeen = 0;
  std::uint64_t largestLag = 0;
  // Middle value (the upper of the two middle ones), the largest; 0 for none.
  std::uint64_t Median() const;
  std::uint64_t Worst() const;
};
// "frames per cell median <n>, worst <m> over <c> cells (settle <f> frames, <ms> ms)".
std::string FrameCountsText(const FrameCounts& counts, const SettleSettings& settle);
// "Render lag: <n> frames, measured on <c> of <m> cells (<k> not proven)".
std::string RenderLagText(const FrameCounts& counts);
// Once a run, when the game's lag reaches "Settle frames": "The game shows a
// new view <n> frames late: "Settle frames" counts from the frame that proves it".
std::string LateViewText(std::uint64_t lag);
// "<n> of <c> cells still before <ms> ms", for a level under "Until still".
std::string StillCellsText(const FrameCounts& counts, const SettleSettings& settle);
