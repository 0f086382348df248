#pragma once
// Result codes of the texture layer, numbered like the Windows HRESULTs they
// stand for, so log lines read the same as the system's own.
#include <cstdint>

using TextureResult = std::uint32_t;

constexpr TextureResult kTextureOk = 0;
constexpr TextureResult kTextureNotSupported = 0x80070032;     // system error 50
constexpr TextureResult kTextureInvalidArgument = 0x80070057;  // system error 87
constexpr TextureResult kTextureOutOfMemory = 0x8007000E;      // system error 14
