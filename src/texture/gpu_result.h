#pragma once
// Direct3D's and DXGI's result codes in words, and the failure made from
// one where such a call failed.
#include <cstdint>
#include <string>

#include "base/result.h"

// The words for the results a readback meets (a removed device, no memory,
// an invalid argument, ...); for a result made from a system error
// (0x8007xxxx) the system's own words (g_platform.errorText); else
// "unknown result".
std::string GpuResultText(std::uint32_t result);

// The failure of `step` with the result as its code and its words as the
// cause.
Result GpuFailure(std::uint32_t result, std::string step);
