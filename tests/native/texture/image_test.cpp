/*
 * Tests the image helpers: the centred square's offset, cropping as a pointer view into the source
 * with its row pitch kept, the refusal of rectangles outside the source and of formats without
 * whole-byte pixels, and bits per pixel by format.
 */
#include "texture/image.h"

#include <gtest/gtest.h>

#include <vector>

#include "texture/dxgi_format.h"

namespace {

TEST(ImageTest, CentredSquareHalvesWidthAndHeightSeparately) {
  struct Case {
    std::uint32_t width, height, x;
  };
  // x is width/2 minus height/2, each halved on its own: 800x599 gives 400 - 299 = 101, and
  // 801x600 gives 400 - 300 = 100.
  const Case cases[] = {{800, 600, 100}, {801, 600, 100}, {800, 599, 101}, {600, 600, 0}, {1920, 1080, 420}};
  for (const Case& c : cases) {
    const PixelRect rect = CentredSquare(c.width, c.height);
    EXPECT_EQ(rect.x, c.x) << c.width << "x" << c.height;
    EXPECT_EQ(rect.y, 0u);
    EXPECT_EQ(rect.width, c.height);
    EXPECT_EQ(rect.height, c.height);
  }
}

TEST(ImageTest, CropIsAViewOfTheSourceRows) {
  std::vector<std::uint8_t> pixels(10 * 40);
  const ImageView source{dxgi::kB8G8R8A8Unorm, 8, 10, 40, pixels.data()};
  ImageView crop;
  ASSERT_TRUE(CropImage(source, {3, 2, 5, 8}, &crop).Ok());
  // The source has ten rows of 40 bytes at 4 bytes a pixel, so (3, 2) starts 2 * 40 + 3 * 4 = 92
  // bytes in. The pitch stays 40, so each crop row skips the source's other columns.
  EXPECT_EQ(crop.pixels, pixels.data() + 2 * 40 + 3 * 4);
  EXPECT_EQ(crop.rowPitch, 40u);
  EXPECT_EQ(crop.width, 5u);
  EXPECT_EQ(crop.height, 8u);
  EXPECT_EQ(crop.format, dxgi::kB8G8R8A8Unorm);
}

TEST(ImageTest, RectanglesNotWhollyInsideTheSourceAreInvalid) {
  std::vector<std::uint8_t> pixels(600 * 800 * 4);
  const ImageView tall{dxgi::kB8G8R8A8Unorm, 600, 800, 600 * 4, pixels.data()};
  const PixelRect outside[] = {
      CentredSquare(600, 800),     // taller than wide: the offset wraps around
      {1, 0, 600, 600},            // one column too far right
      {0, 1, 600, 800},            // one row too far down
      {0xFFFFFF00u, 0, 0x200, 1},  // x + width overflows
      {0, 0xFFFFFF00u, 1, 0x200},  // y + height overflows
      {601, 0, 0, 0},              // empty, but starts outside
  };
  for (const PixelRect& rect : outside) {
    ImageView crop{};
    EXPECT_EQ(CropImage(tall, rect, &crop).Code(), kTextureInvalidArgument) << rect.x << "," << rect.y;
    // A refused crop leaves the output's pixel pointer null.
    EXPECT_EQ(crop.pixels, nullptr);
  }
  ImageView crop;
  EXPECT_TRUE(CropImage(tall, {0, 200, 600, 600}, &crop).Ok());
  // An empty rectangle at the far corner (600, 800) still lies within the source.
  EXPECT_TRUE(CropImage(tall, {600, 800, 0, 0}, &crop).Ok());
}

TEST(ImageTest, FormatsWithoutWholeBytePixelsCannotBeCropped) {
  std::uint8_t pixels[64] = {};
  const std::uint32_t formats[] = {0, 66 /* R1 */, 71 /* BC1 */, 68 /* R8G8_B8G8 */, 98 /* BC7 */, 200};
  for (std::uint32_t format : formats) {
    ImageView crop;
    EXPECT_EQ(CropImage({format, 4, 4, 16, pixels}, {0, 0, 2, 2}, &crop).Code(), kTextureNotSupported) << format;
  }
  // Formats the TGA file does not take can still be cropped.
  ImageView crop;
  EXPECT_TRUE(CropImage({dxgi::kR10G10B10A2Unorm, 4, 4, 16, pixels}, {1, 0, 2, 2}, &crop).Ok());
  // R10G10B10A2 has 32-bit pixels, so column 1 starts 4 bytes in.
  EXPECT_EQ(crop.pixels, pixels + 4);
}

TEST(ImageTest, BitsPerPixelOfCommonFormats) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {2, 128}, {6, 96}, {10, 64}, {24, 32}, {26, 32}, {28, 32}, {41, 32}, {49, 16}, {56, 16}, {61, 8},
      {65, 8},  {66, 0}, {67, 32}, {70, 0},  {85, 16}, {87, 32}, {93, 32}, {95, 0},  {115, 16}};
  for (const auto& [format, bits] : cases) EXPECT_EQ(BitsPerPixel(format), bits) << format;
}

}  // namespace
