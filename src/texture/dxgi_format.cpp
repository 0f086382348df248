/*
 * Classifies DXGI pixel formats by their numeric values, with no Windows headers involved.
 * IsEightBitColour picks out the 8-bit four-byte colour layouts. BitsPerPixel gives a pixel's size
 * from ranges of values, which cropping and readback use to turn pixels into bytes. DxgiFormatName
 * turns a value into text for messages. All three take any 32-bit value and fall back to false, 0
 * or a fixed phrase instead of failing.
 */
#include "texture/dxgi_format.h"

// Only the UNORM and UNORM_SRGB values are listed; the TYPELESS forms of the same layouts return
// false.
bool IsEightBitColour(std::uint32_t format) {
  switch (format) {
    case dxgi::kR8G8B8A8Unorm:
    case dxgi::kR8G8B8A8UnormSrgb:
    case dxgi::kB8G8R8A8Unorm:
    case dxgi::kB8G8R8X8Unorm:
    case dxgi::kB8G8R8A8UnormSrgb:
    case dxgi::kB8G8R8X8UnormSrgb:
      return true;
    default:
      return false;
  }
}

// Values in the gaps fall through to 0: 66 (R1_UNORM), 68 to 84 (the packed pairs and BC1 to BC5)
// and 94 to 114 (BC6H, BC7 and the rest). For example, format 28 (R8G8B8A8_UNORM) lands in 23 to
// 47 and gets 32 bits, which is 4 bytes.
std::uint32_t BitsPerPixel(std::uint32_t format) {
  if (format >= 1 && format <= 4) return 128;   // R32G32B32A32
  if (format >= 5 && format <= 8) return 96;    // R32G32B32
  if (format >= 9 && format <= 22) return 64;   // R16G16B16A16, R32G32, R32G8X24 and kin
  if (format >= 23 && format <= 47) return 32;  // R10G10B10A2 to X24_TYPELESS_G8_UINT
  if (format >= 48 && format <= 59) return 16;  // R8G8, R16, D16
  if (format >= 60 && format <= 65) return 8;   // R8, A8
  if (format == 67) return 32;                  // R9G9B9E5_SHAREDEXP
  if (format >= 85 && format <= 86) return 16;  // B5G6R5, B5G5R5A1
  if (format >= 87 && format <= 93) return 32;  // B8G8R8A8, B8G8R8X8, R10G10B10_XR_BIAS_A2
  if (format == 115) return 16;                 // B4G4R4A4
  // A 0 here is what makes CropImage and TextureReadback::Capture refuse the format.
  return 0;
}

namespace {
// Indexed by the DXGI value.
constexpr const char* kFormatNames[] = {
    "UNKNOWN",
    "R32G32B32A32_TYPELESS",
    "R32G32B32A32_FLOAT",
    "R32G32B32A32_UINT",
    "R32G32B32A32_SINT",
    "R32G32B32_TYPELESS",
    "R32G32B32_FLOAT",
    "R32G32B32_UINT",
    "R32G32B32_SINT",
    "R16G16B16A16_TYPELESS",
    "R16G16B16A16_FLOAT",
    "R16G16B16A16_UNORM",
    "R16G16B16A16_UINT",
    "R16G16B16A16_SNORM",
    "R16G16B16A16_SINT",
    "R32G32_TYPELESS",
    "R32G32_FLOAT",
    "R32G32_UINT",
    "R32G32_SINT",
    "R32G8X24_TYPELESS",
    "D32_FLOAT_S8X24_UINT",
    "R32_FLOAT_X8X24_TYPELESS",
    "X32_TYPELESS_G8X24_UINT",
    "R10G10B10A2_TYPELESS",
    "R10G10B10A2_UNORM",
    "R10G10B10A2_UINT",
    "R11G11B10_FLOAT",
    "R8G8B8A8_TYPELESS",
    "R8G8B8A8_UNORM",
    "R8G8B8A8_UNORM_SRGB",
    "R8G8B8A8_UINT",
    "R8G8B8A8_SNORM",
    "R8G8B8A8_SINT",
    "R16G16_TYPELESS",
    "R16G16_FLOAT",
    "R16G16_UNORM",
    "R16G16_UINT",
    "R16G16_SNORM",
    "R16G16_SINT",
    "R32_TYPELESS",
    "D32_FLOAT",
    "R32_FLOAT",
    "R32_UINT",
    "R32_SINT",
    "R24G8_TYPELESS",
    "D24_UNORM_S8_UINT",
    "R24_UNORM_X8_TYPELESS",
    "X24_TYPELESS_G8_UINT",
    "R8G8_TYPELESS",
    "R8G8_UNORM",
    "R8G8_UINT",
    "R8G8_SNORM",
    "R8G8_SINT",
    "R16_TYPELESS",
    "R16_FLOAT",
    "D16_UNORM",
    "R16_UNORM",
    "R16_UINT",
    "R16_SNORM",
    "R16_SINT",
    "R8_TYPELESS",
    "R8_UNORM",
    "R8_UINT",
    "R8_SNORM",
    "R8_SINT",
    "A8_UNORM",
    "R1_UNORM",
    "R9G9B9E5_SHAREDEXP",
    "R8G8_B8G8_UNORM",
    "G8R8_G8B8_UNORM",
    "BC1_TYPELESS",
    "BC1_UNORM",
    "BC1_UNORM_SRGB",
    "BC2_TYPELESS",
    "BC2_UNORM",
    "BC2_UNORM_SRGB",
    "BC3_TYPELESS",
    "BC3_UNORM",
    "BC3_UNORM_SRGB",
    "BC4_TYPELESS",
    "BC4_UNORM",
    "BC4_SNORM",
    "BC5_TYPELESS",
    "BC5_UNORM",
    "BC5_SNORM",
    "B5G6R5_UNORM",
    "B5G5R5A1_UNORM",
    "B8G8R8A8_UNORM",
    "B8G8R8X8_UNORM",
    "R10G10B10_XR_BIAS_A2_UNORM",
    "B8G8R8A8_TYPELESS",
    "B8G8R8A8_UNORM_SRGB",
    "B8G8R8X8_TYPELESS",
    "B8G8R8X8_UNORM_SRGB",
    "BC6H_TYPELESS",
    "BC6H_UF16",
    "BC6H_SF16",
    "BC7_TYPELESS",
    "BC7_UNORM",
    "BC7_UNORM_SRGB",
};
}  // namespace

// The table is indexed directly by the value, so its entries must stay in DXGI order with no gaps.
const char* DxgiFormatName(std::uint32_t format) {
  // Values past the last entry, BC7_UNORM_SRGB, get the fixed phrase; 115, which BitsPerPixel does
  // size, is one of them.
  if (format >= sizeof kFormatNames / sizeof kFormatNames[0]) return "an unnamed format";
  return kFormatNames[format];
}
