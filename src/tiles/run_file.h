#pragma once
// run.txt beside a level's info.txt: the exact plan of the level and how far
// it got, so the map tool can group the levels of one request and a cut-short
// level can be resumed with the same plan. CR LF lines of key=value, keys in
// a fixed order, floats written so they read back to the same bits.
#include <cstdint>
#include <string>

#include "base/map_point.h"

enum class RunState { kRunning, kDone, kCancelled, kStopped };

struct RunRecord {
  std::uint64_t requestId = 0;
  int level = 0;
  int levels = 1;
  MapPoint corner1{0.0f, 0.0f};
  MapPoint corner2{0.0f, 0.0f};
  float cellSize = 0.0f;
  int cells = 0;                   // per side
  MapPoint firstCell{0.0f, 0.0f};  // centre of row 0, column 0, as planned
  std::uint32_t width = 0;
  std::uint32_t height = 0;  // the tile side
  RunState state = RunState::kRunning;
  // How each cell settled; a run.txt from before these keys reads as the
  // defaults.
  int settleFrames = 3;
  int settleMs = 1000;
  bool untilStill = false;
};

const char* RunStateName(RunState state);
// %.9g of the value widened to double, without the C runtime's formatting.
std::string RunFloatText(float value);
std::string RunFileText(const RunRecord& record);
// False, with the reason, for text that is not a whole run file.
bool ParseRunFile(const std::string& text, RunRecord* record, std::string* error);
// A fresh id for a request: the clock's nanoseconds mixed with a counter.
std::uint64_t NewRequestId();
