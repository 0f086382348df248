#pragma once
// info.txt of a map folder from a plan; the format itself (and its %g
// floats, FormatInfoFloat) is shared with the map tool.
#include <cstdint>
#include <string>

#include "capture_files/capture_files.h"

struct GridPlan;

// The whole of info.txt for a plan: the header and every row of centres, as
// the run walks them.
std::string InfoFileText(std::uint32_t screenHeight, const GridPlan& plan);
