/*
 * Writes and reads run.txt. RunFileText prints one CR LF key=value line per entry of kKeys, in
 * that order; ParseRunFile splits the text at CR LF, checks each key in the same order and
 * range-checks every value before filling the record. Both go through kKeys and RunStateName, so
 * writer and reader agree on keys and state names. NewRequestId makes the id written on the first
 * line.
 */
#include "tiles/run_file.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// values[i] in RunFileText and ParseRunFile pairs with kKeys[i], and the settle values are read at
// the fixed indexes 14 to 16.
const char* const kKeys[] = {"request",   "level",     "levels",        "corner1_x",    "corner1_z",    "corner2_x",
                             "corner2_z", "cell_size", "cells",         "first_cell_x", "first_cell_z", "width",
                             "height",    "state",     "settle_frames", "settle_ms",    "until_still"};
constexpr int kKeyCount = sizeof kKeys / sizeof kKeys[0];
// The keys up to "state"; the settle keys after it may be absent.
constexpr int kRequiredKeyCount = 14;

// The whole text must be one decimal integer in [low, high]: from_chars takes no '+', space or
// trailing text, so "+7" and "7 " fail, as does an overflowing number.
bool ParseInt(const std::string& text, long long low, long long high, long long* value) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, *value);
  return result.ec == std::errc() && result.ptr == end && *value >= low && *value <= high;
}

// The whole text must parse as a double, which is then narrowed to float; trailing text fails.
bool ParseFloat(const std::string& text, float* value) {
  double wide = 0.0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, wide, std::chars_format::general);
  if (result.ec != std::errc() || result.ptr != end) return false;
  *value = static_cast<float>(wide);
  return true;
}

// Exactly the 16 lowercase digits %016llx writes: the length keeps the value within 64 bits, and
// the character check rejects uppercase and signs.
bool ParseHex(const std::string& text, std::uint64_t* value) {
  if (text.size() != 16) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  const auto result = std::from_chars(text.data(), text.data() + text.size(), *value, 16);
  return result.ec == std::errc();
}

}  // namespace

const char* RunStateName(RunState state) {
  switch (state) {
    case RunState::kRunning:
      return "running";
    case RunState::kDone:
      return "done";
    case RunState::kCancelled:
      return "cancelled";
    case RunState::kStopped:
      return "stopped";
  }
  // A value outside the four cases falls through the switch and is written as "running".
  return "running";
}

std::string RunFloatText(float value) {
  // Nine significant digits bring every float back to the same bits; to_chars
  // at that precision is %.9g whatever the C runtime does.
  char text[40];
  const auto result =
      std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::general, 9);
  return std::string(text, result.ptr);
}

std::string RunFileText(const RunRecord& r) {
  // Sixteen digits and the NUL; zero padding keeps every id at the length ParseHex demands.
  char id[17];
  std::snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(r.requestId));
  const std::string values[kKeyCount] = {id,
                                         std::to_string(r.level),
                                         std::to_string(r.levels),
                                         RunFloatText(r.corner1.x),
                                         RunFloatText(r.corner1.y),
                                         RunFloatText(r.corner2.x),
                                         RunFloatText(r.corner2.y),
                                         RunFloatText(r.cellSize),
                                         std::to_string(r.cells),
                                         RunFloatText(r.firstCell.x),
                                         RunFloatText(r.firstCell.y),
                                         std::to_string(r.width),
                                         std::to_string(r.height),
                                         RunStateName(r.state),
                                         std::to_string(r.settleFrames),
                                         std::to_string(r.settleMs),
                                         r.untilStill ? "1" : "0"};
  std::string text;
  for (int i = 0; i < kKeyCount; ++i) text += std::string(kKeys[i]) + "=" + values[i] + "\r\n";
  return text;
}

bool ParseRunFile(const std::string& text, RunRecord* record, std::string* error) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  // Text after the last CR LF fails, a blank line in between still counts as a line, and empty
  // text gives zero lines and fails the count.
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      *error = "the last line does not end in CR LF";
      return false;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  // Either all 17 keys or just the first 14; with 14, the settle fields keep RunRecord's defaults.
  if (lines.size() != kKeyCount && lines.size() != kRequiredKeyCount) {
    *error = "expected " + std::to_string(kKeyCount) + " lines, found " + std::to_string(lines.size());
    return false;
  }
  std::string values[kKeyCount];
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    const std::string prefix = std::string(kKeys[i]) + "=";
    if (lines[i].compare(0, prefix.size(), prefix) != 0) {
      *error = "line " + std::to_string(i + 1) + " is not " + kKeys[i];
      return false;
    }
    values[i] = lines[i].substr(prefix.size());
  }
  RunRecord r;
  long long level = 0, levels = 0, cells = 0, width = 0, height = 0;
  // Stops at the first failure; level must stay below levels, so level=2 with levels=2 fails, and
  // width and height fit uint32_t.
  bool ok = ParseHex(values[0], &r.requestId) && ParseInt(values[1], 0, 1 << 30, &level) &&
            ParseInt(values[2], 1, 1 << 30, &levels) && level < levels && ParseFloat(values[3], &r.corner1.x) &&
            ParseFloat(values[4], &r.corner1.y) && ParseFloat(values[5], &r.corner2.x) &&
            ParseFloat(values[6], &r.corner2.y) && ParseFloat(values[7], &r.cellSize) &&
            ParseInt(values[8], 0, 2147483520LL, &cells) && ParseFloat(values[9], &r.firstCell.x) &&
            ParseFloat(values[10], &r.firstCell.y) && ParseInt(values[11], 0, 0xFFFFFFFFLL, &width) &&
            ParseInt(values[12], 0, 0xFFFFFFFFLL, &height);
  if (!ok) {
    *error = "a value does not read back";
    return false;
  }
  const RunState states[] = {RunState::kRunning, RunState::kDone, RunState::kCancelled, RunState::kStopped};
  bool known = false;
  // The names are distinct, so at most one matches, through the same RunStateName the writer uses.
  for (RunState state : states) {
    if (values[13] == RunStateName(state)) {
      r.state = state;
      known = true;
    }
  }
  if (!known) {
    *error = "unknown state \"" + values[13] + "\"";
    return false;
  }
  if (lines.size() == kKeyCount) {
    long long frames = 0, milliseconds = 0, still = 0;
    if (!ParseInt(values[14], 1, 600, &frames) || !ParseInt(values[15], 0, 60000, &milliseconds) ||
        !ParseInt(values[16], 0, 1, &still)) {
      *error = "a settle value does not read back";
      return false;
    }
    r.settleFrames = static_cast<int>(frames);
    r.settleMs = static_cast<int>(milliseconds);
    r.untilStill = still != 0;
  }
  // *record is written only after every check, so a failed parse leaves the caller's record
  // unchanged.
  r.level = static_cast<int>(level);
  r.levels = static_cast<int>(levels);
  r.cells = static_cast<int>(cells);
  r.width = static_cast<std::uint32_t>(width);
  r.height = static_cast<std::uint32_t>(height);
  *record = r;
  return true;
}

std::uint64_t NewRequestId() {
  static std::atomic<std::uint64_t> counter{0};
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::uint64_t id = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  // The counter adds from 1, so even the first call alters the clock bits, and calls reading the
  // same clock value differ because an odd multiplier maps distinct counters to distinct products.
  id ^= (counter.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ull;
  return id;
}
