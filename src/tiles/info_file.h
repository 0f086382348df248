#pragma once
// info.txt of a map folder: the screen height, the cells per side and the
// cell size, then one line per row of cell centres ("x z|" per cell). Lines
// end in CR LF on every platform.
#include <cstddef>
#include <cstdint>
#include <string>

// Writes a float as printf's %g at precision 6 would, from the value widened
// to double, without depending on the C runtime's formatting. Returns the
// length; the buffer needs kFloatTextSize characters.
constexpr std::size_t kFloatTextSize = 32;
std::size_t FormatInfoFloat(float value, char* buffer);

struct GridPlan;

// The whole of info.txt for a plan: the header and every row of centres, as
// the run walks them.
std::string InfoFileText(std::uint32_t screenHeight, const GridPlan& plan);
