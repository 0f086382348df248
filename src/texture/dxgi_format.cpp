#include "texture/dxgi_format.h"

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
  return 0;
}
