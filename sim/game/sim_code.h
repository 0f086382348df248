#pragma once
#include <cstdint>

namespace sim {
bool PlaceFrameFunction(std::uint32_t at, const void* target);
bool PlaceExceptionFrameFunction(std::uint32_t at, const void* target);
// A frame function behind a two-byte jump to the next instruction, as
// another build's code may open: it runs the same, but no detour engine
// can move its first instructions.
bool PlaceLeadingJumpFunction(std::uint32_t at, const void* target);
bool PlaceBytes(std::uint32_t at, const std::uint8_t* bytes, unsigned count);
}  // namespace sim
