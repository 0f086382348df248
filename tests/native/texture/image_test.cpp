#include "texture/image.h"

#include <gtest/gtest.h>

#include <vector>

#include "texture/dxgi_format.h"

namespace {

TEST(ImageTest, CentredSquareHalvesWidthAndHeightSeparately) {
  struct Case {
    std::uint32_t width, height, x;
  };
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
  ASSERT_EQ(CropImage(source, {3, 2, 5, 8}, &crop), kTextureOk);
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
    EXPECT_EQ(CropImage(tall, rect, &crop), kTextureInvalidArgument) << rect.x << "," << rect.y;
    EXPECT_EQ(crop.pixels, nullptr);
  }
  ImageView crop;
  EXPECT_EQ(CropImage(tall, {0, 200, 600, 600}, &crop), kTextureOk);
  EXPECT_EQ(CropImage(tall, {600, 800, 0, 0}, &crop), kTextureOk);
}

TEST(ImageTest, FormatsWithoutWholeBytePixelsCannotBeCropped) {
  std::uint8_t pixels[64] = {};
  const std::uint32_t formats[] = {0, 66 /* R1 */, 71 /* BC1 */, 68 /* R8G8_B8G8 */, 98 /* BC7 */, 200};
  for (std::uint32_t format : formats) {
    ImageView crop;
    EXPECT_EQ(CropImage({format, 4, 4, 16, pixels}, {0, 0, 2, 2}, &crop), kTextureNotSupported) << format;
  }
  // Formats the TGA file does not take can still be cropped.
  ImageView crop;
  EXPECT_EQ(CropImage({dxgi::kR10G10B10A2Unorm, 4, 4, 16, pixels}, {1, 0, 2, 2}, &crop), kTextureOk);
  EXPECT_EQ(crop.pixels, pixels + 4);
}

TEST(ImageTest, BitsPerPixelOfCommonFormats) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {2, 128}, {6, 96}, {10, 64}, {24, 32}, {26, 32}, {28, 32}, {41, 32}, {49, 16}, {56, 16}, {61, 8},
      {65, 8},  {66, 0}, {67, 32}, {70, 0},  {85, 16}, {87, 32}, {93, 32}, {95, 0},  {115, 16}};
  for (const auto& [format, bits] : cases) EXPECT_EQ(BitsPerPixel(format), bits) << format;
}

TEST(ImageTest, CopyRectangleCopiesRowsAndTouchesNothingElse) {
  std::vector<std::uint8_t> source(6 * 24);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i);
  const ImageView from{dxgi::kB5G5R5A1Unorm, 10, 6, 24, source.data()};  // 4 bytes of padding per row

  ImageBuffer tile;
  ASSERT_EQ(tile.Allocate(dxgi::kB5G5R5A1Unorm, 5, 4), kTextureOk);
  std::fill(tile.Pixels(), tile.Pixels() + 5 * 4 * 2, 0xAB);
  ASSERT_EQ(CopyRectangle(from, {6, 2, 3, 3}, tile.MutableView(), 1, 1), kTextureOk);
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 10; ++x) {
      const bool copied = y >= 1 && x >= 2 && x < 8;
      const std::uint8_t expected = copied ? source[(y + 1) * 24 + 12 + (x - 2)] : 0xAB;
      EXPECT_EQ(tile.Pixels()[y * 10 + x], expected) << x << "," << y;
    }
  }

  EXPECT_EQ(CopyRectangle(from, {6, 2, 3, 3}, tile.MutableView(), 3, 1), kTextureInvalidArgument);
  EXPECT_EQ(CopyRectangle(from, {8, 2, 3, 3}, tile.MutableView(), 0, 0), kTextureInvalidArgument);
  ImageBuffer other;
  ASSERT_EQ(other.Allocate(dxgi::kR8Unorm, 5, 4), kTextureOk);
  EXPECT_EQ(CopyRectangle(from, {0, 0, 1, 1}, other.MutableView(), 0, 0), kTextureInvalidArgument);
}

TEST(ImageTest, BuffersAreRefusedForFormatsWithoutWholeBytePixels) {
  ImageBuffer buffer;
  EXPECT_EQ(buffer.Allocate(71, 4, 4), kTextureNotSupported);
  EXPECT_TRUE(buffer.Empty());
  EXPECT_EQ(buffer.Allocate(dxgi::kB8G8R8A8Unorm, 0, 0), kTextureOk);
  EXPECT_FALSE(buffer.Empty());
  EXPECT_EQ(buffer.RowPitch(), 0u);
}

}  // namespace
