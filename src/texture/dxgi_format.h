#pragma once
// The DXGI pixel formats the texture layer names, by their DXGI values, so
// platform-free code can reason about them without Windows headers.
#include <cstdint>

namespace dxgi {
constexpr std::uint32_t kR10G10B10A2Unorm = 24;
constexpr std::uint32_t kR8G8B8A8Unorm = 28;
constexpr std::uint32_t kR8G8B8A8UnormSrgb = 29;
constexpr std::uint32_t kR8Unorm = 61;
constexpr std::uint32_t kA8Unorm = 65;
constexpr std::uint32_t kB5G6R5Unorm = 85;
constexpr std::uint32_t kB5G5R5A1Unorm = 86;
constexpr std::uint32_t kB8G8R8A8Unorm = 87;
constexpr std::uint32_t kB8G8R8X8Unorm = 88;
constexpr std::uint32_t kB8G8R8A8UnormSrgb = 91;
constexpr std::uint32_t kB8G8R8X8UnormSrgb = 93;
}  // namespace dxgi

// Bits of one pixel for the uncompressed formats whose pixels are whole
// bytes; 0 for block-compressed, packed, sub-byte, video and unknown formats.
std::uint32_t BitsPerPixel(std::uint32_t format);

// Whether the format is 8-bit colour in four bytes with alpha or padding
// last (RGBA or BGRA, linear or sRGB), the formats whose colour channels
// can be compared level by level.
bool IsEightBitColour(std::uint32_t format);

// The format's name without the "DXGI_FORMAT_" prefix ("R16G16B16A16_FLOAT"),
// "an unnamed format" for values beyond the table.
const char* DxgiFormatName(std::uint32_t format);
