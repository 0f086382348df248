#pragma once
#include <cstdint>

namespace sim {
bool PlaceFrameFunction(std::uint32_t at, const void* target);
bool PlaceExceptionFrameFunction(std::uint32_t at, const void* target);
bool PlaceBytes(std::uint32_t at, const std::uint8_t* bytes, unsigned count);
}  // namespace sim
