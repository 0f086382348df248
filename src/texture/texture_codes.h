#pragma once
// The codes a failure of the texture layer carries, numbered like the
// Windows HRESULTs they stand for, so log lines read the same as the
// system's own.
#include <cstdint>

constexpr std::uint32_t kTextureNotSupported = 0x80070032;     // system error 50
constexpr std::uint32_t kTextureInvalidArgument = 0x80070057;  // system error 87
constexpr std::uint32_t kTextureOutOfMemory = 0x8007000E;      // system error 14
