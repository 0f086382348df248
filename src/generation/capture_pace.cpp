/*
 * Turns a run record into clamped settle settings and formats the run's pacing figures as log
 * text. Median and Worst read only perCell, while the lag and still-cell texts use counts that the
 * capture loop has gathered.
 */
#include "generation/capture_pace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

bool RenderLagMeasured() {
  // Read at every call, so a change to the variable applies to the next request; unset, or any
  // value other than exactly "off", leaves measurement on.
  const char* value = std::getenv("VANTOREL_MEASURE_RENDER_LAG");
  return value == nullptr || std::string(value) != "off";
}

SettleSettings SettleOf(const RunRecord& record) {
  SettleSettings settle;
  settle.measureLag = RenderLagMeasured();
  settle.frames = record.settleFrames;
  settle.milliseconds = record.settleMs;
  settle.untilStill = record.untilStill;
  // Clamping keeps frames between the fixed minimum and maximum and milliseconds between 0 and the
  // maximum, whatever run.txt held.
  return ClampSettle(settle);
}

std::string SettleText(const SettleSettings& settle) {
  // snprintf cuts text longer than the buffer instead of writing past it.
  char text[96];
  std::snprintf(text, sizeof text, "Settle: %d frames, %d ms, until still %s", settle.frames, settle.milliseconds,
                settle.untilStill ? "on" : "off");
  return text;
}

std::uint64_t FrameCounts::Median() const {
  if (perCell.empty()) return 0;
  // Sorts a copy so perCell keeps its order. Counts 5, 2, 9, 4 sort to 2, 4, 5, 9, and index 4 / 2
  // = 2 gives 5.
  std::vector<std::uint64_t> sorted = perCell;
  std::sort(sorted.begin(), sorted.end());
  return sorted[sorted.size() / 2];
}

std::uint64_t FrameCounts::Worst() const {
  // An empty list gives 0 instead of dereferencing an empty range.
  return perCell.empty() ? 0 : *std::max_element(perCell.begin(), perCell.end());
}

std::string FrameCountsText(const FrameCounts& counts, const SettleSettings& settle) {
  char text[160];
  std::snprintf(text, sizeof text, "frames per cell median %llu, worst %llu over %zu cells (settle %d frames, %d ms)",
                static_cast<unsigned long long>(counts.Median()), static_cast<unsigned long long>(counts.Worst()),
                counts.perCell.size(), settle.frames, settle.milliseconds);
  return text;
}

std::string StillCellsText(const FrameCounts& counts, const SettleSettings& settle) {
  char text[120];
  std::snprintf(text, sizeof text, "%zu of %zu cells still before %d ms", counts.still, counts.perCell.size(),
                settle.milliseconds);
  return text;
}

std::string RenderLagText(const FrameCounts& counts) {
  char text[128];
  // Unproven cells are the total minus changeSeen: with 40 cells and 37 proven, the text reads 37
  // of 40 (3 not proven).
  std::snprintf(text, sizeof text, "Render lag: %llu frames, measured on %zu of %zu cells (%zu not proven)",
                static_cast<unsigned long long>(counts.largestLag), counts.changeSeen, counts.perCell.size(),
                counts.perCell.size() - counts.changeSeen);
  return text;
}

std::string LateViewText(std::uint64_t lag) {
  char text[128];
  std::snprintf(text, sizeof text,
                "The game shows a new view %llu frames late: \"Settle frames\" counts from the frame that proves it",
                static_cast<unsigned long long>(lag));
  return text;
}
