#pragma once
// A Direct3D or DXGI result code in words, for the log lines of the GPU
// side of a tile.
#include <cstdint>
#include <string>

// The words for the results a readback meets (a removed device, no memory,
// an invalid argument, ...); for a result made from a system error
// (0x8007xxxx) the system's own words (g_platform.errorText); else
// "unknown result".
std::string GpuResultText(std::uint32_t result);
