/*
 * Tests that TextureReadback copies a Direct3D 11 texture into CPU memory. Single-sample textures
 * in each listed format must come back byte for byte, a multisampled one must be resolved to one
 * colour per pixel, and a missing device or texture must be refused with E_POINTER. Each test
 * builds its own D3DTestDevice, creates a texture through it, calls Capture with the device, its
 * context and the texture, and checks the ImageView that View returns.
 */
#include "texture/texture_capture_win.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "d3d_test_device.h"
#include "texture/dxgi_format.h"

namespace {

std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  // Each byte differs from its neighbours, and the i / 251 term keeps the bytes from repeating
  // every 256. For example, i = 0 gives 0, but i = 256 gives 1792 + 1, which wraps to 1.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

TEST(TextureCaptureTest, EachTileFormatIsReadBackByteForByte) {
  D3DTestDevice device;
  ASSERT_TRUE(device.Ok());
  const DXGI_FORMAT formats[] = {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB,
                                 DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB,
                                 DXGI_FORMAT_B8G8R8X8_UNORM, DXGI_FORMAT_B8G8R8X8_UNORM_SRGB,
                                 DXGI_FORMAT_B5G5R5A1_UNORM, DXGI_FORMAT_R8_UNORM,
                                 DXGI_FORMAT_A8_UNORM,       DXGI_FORMAT_R10G10B10A2_UNORM};
  for (DXGI_FORMAT format : formats) {
    SCOPED_TRACE(format);
    // For example, B5G5R5A1 has 16 bits and so 2 bytes per pixel; R8 and A8 give 1, and the 32-bit
    // formats give 4.
    const UINT bytesPerPixel = BitsPerPixel(format) / 8;
    // An odd width, so the staging copy's row pitch differs from the image's.
    const std::vector<std::uint8_t> pixels = Pattern(37 * 19 * bytesPerPixel);
    ID3D11Texture2D* texture = device.CreateTexture(format, 37, 19, pixels.data(), bytesPerPixel);
    ASSERT_NE(texture, nullptr);
    TextureReadback readback;
    ASSERT_TRUE(readback.Capture(device.Device(), device.Context(), texture).Ok());
    const ImageView view = readback.View();
    EXPECT_EQ(view.format, static_cast<std::uint32_t>(format));
    EXPECT_EQ(view.width, 37u);
    EXPECT_EQ(view.height, 19u);
    ASSERT_GE(view.rowPitch, 37u * bytesPerPixel);
    std::vector<std::uint8_t> read;
    for (std::uint32_t y = 0; y < 19; ++y) {
      // Only width * bytesPerPixel bytes are taken from each row. This skips any padding the row
      // pitch adds, so read can be compared with the tightly packed input.
      read.insert(read.end(), view.pixels + y * view.rowPitch, view.pixels + y * view.rowPitch + 37 * bytesPerPixel);
    }
    std::vector<std::uint8_t> expected = pixels;
    if (format == DXGI_FORMAT_B8G8R8X8_UNORM || format == DXGI_FORMAT_B8G8R8X8_UNORM_SRGB) {
      // The X byte holds no defined value.
      for (std::size_t i = 3; i < read.size(); i += 4) read[i] = expected[i] = 0;
    }
    EXPECT_EQ(read, expected);
  }
}

TEST(TextureCaptureTest, MultisampledTexturesAreResolvedFirst) {
  D3DTestDevice device;
  ASSERT_TRUE(device.Ok());
  // In R8G8B8A8_UNORM, 0.25 * 255 = 63.75 and 0.5 * 255 = 127.5. That is why the checks below
  // expect 64 and 128 and allow one step of rounding either way.
  const float colour[4] = {1.0f, 0.25f, 0.0f, 0.5f};
  ID3D11Texture2D* texture = device.CreateClearedMultisampled(DXGI_FORMAT_R8G8B8A8_UNORM, 64, 32, 4, colour);
  ASSERT_NE(texture, nullptr) << "4x multisampling of R8G8B8A8 not offered";
  TextureReadback readback;
  ASSERT_TRUE(readback.Capture(device.Device(), device.Context(), texture).Ok());
  const ImageView view = readback.View();
  ASSERT_EQ(view.width, 64u);
  ASSERT_EQ(view.height, 32u);
  for (std::uint32_t i = 0; i < 64 * 32; ++i) {
    // Row i / 64 starts rowPitch bytes after the previous row, and pixel i % 64 lies 4 bytes per
    // pixel into it.
    const std::uint8_t* pixel = view.pixels + (i / 64) * view.rowPitch + 4 * (i % 64);
    ASSERT_EQ(pixel[0], 255) << i;
    ASSERT_LE(std::abs(pixel[1] - 64), 1) << i;
    ASSERT_EQ(pixel[2], 0) << i;
    ASSERT_LE(std::abs(pixel[3] - 128), 1) << i;
  }
}

TEST(TextureCaptureTest, MissingPiecesAreRefused) {
  D3DTestDevice device;
  ASSERT_TRUE(device.Ok());
  TextureReadback readback;
  EXPECT_EQ(readback.Capture(device.Device(), device.Context(), nullptr).Code(), static_cast<std::uint32_t>(E_POINTER));
  EXPECT_EQ(readback.Capture(nullptr, device.Context(), nullptr).Code(), static_cast<std::uint32_t>(E_POINTER));
  // After the refused captures, View holds no pixels.
  EXPECT_EQ(readback.View().pixels, nullptr);
}

}  // namespace
