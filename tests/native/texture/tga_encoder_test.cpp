/*
 * Checks the TGA encoder against hand-built frames: each accepted format's 18-byte header and
 * per-pixel byte order, and the refusal of other formats, oversized images and short buffers. It
 * also checks that writing strip by strip through a sink gives exactly the bytes of the whole-file
 * encoding and stops at the sink's first failure.
 */
#include "texture/tga_encoder.h"
#include "support/tga_whole_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "texture/dxgi_format.h"

namespace {

// A frame whose pixel bytes are distinct per position, with row padding
// filled with a marker that must never reach a file.
struct Frame {
  std::uint32_t format, width, height, bytesPerPixel;
  std::size_t rowPitch;
  std::vector<std::uint8_t> bytes;

  // Each row holds width * bytesPerPixel pixel bytes followed by 12 padding bytes left as 0xEE, so
  // any padding copied into a file shows up as a wrong byte.
  Frame(std::uint32_t format_, std::uint32_t width_, std::uint32_t height_, std::uint32_t bytesPerPixel_)
      : format(format_),
        width(width_),
        height(height_),
        bytesPerPixel(bytesPerPixel_),
        rowPitch(std::size_t{width_} * bytesPerPixel_ + 12),
        bytes(rowPitch * height_, 0xEE) {
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t i = 0; i < width * bytesPerPixel; ++i) bytes[y * rowPitch + i] = Byte(y, i);
    }
  }
  // The value wraps mod 256: Byte(0, 400) is 4401 mod 256 = 49.
  static std::uint8_t Byte(std::uint32_t y, std::uint32_t i) { return static_cast<std::uint8_t>(y * 37 + i * 11 + 1); }
  ImageView View() const { return {format, width, height, rowPitch, bytes.data()}; }
};

// Begin runs here only to size the vector from FileSize, and EncodeTga begins its own encoder. On
// a failed Begin the vector comes back empty.
std::vector<std::uint8_t> Encode(const ImageView& image, Result* result) {
  TgaEncoder encoder;
  std::vector<std::uint8_t> file;
  *result = encoder.Begin(image);
  if (!result->Ok()) return file;
  file.resize(encoder.FileSize());
  *result = EncodeTga(image, file.data(), file.size());
  return file;
}

TEST(TgaEncoderTest, EachFormatOfTheTableGivesItsHeaderAndPixelBytes) {
  struct Case {
    std::uint32_t format;
    std::uint8_t imageType, depth, descriptor;
    std::uint32_t sourceBytes;
    // File bytes of one pixel from its source bytes s[0..3].
    std::vector<int> order;
  };
  // Image type 2 is truecolour and 3 is greyscale. The descriptor's 0x20 bit puts the first row at
  // the top, and its low bits give the alpha bits: 8 for four-byte pixels with alpha, 1 for
  // B5G5R5A1, none for X8 formats, which also drop their fourth byte.
  const Case cases[] = {
      {dxgi::kR8G8B8A8Unorm, 2, 32, 0x28, 4, {2, 1, 0, 3}},
      {dxgi::kR8G8B8A8UnormSrgb, 2, 32, 0x28, 4, {2, 1, 0, 3}},
      {dxgi::kB8G8R8A8Unorm, 2, 32, 0x28, 4, {0, 1, 2, 3}},
      {dxgi::kB8G8R8A8UnormSrgb, 2, 32, 0x28, 4, {0, 1, 2, 3}},
      {dxgi::kB8G8R8X8Unorm, 2, 24, 0x20, 4, {0, 1, 2}},
      {dxgi::kB8G8R8X8UnormSrgb, 2, 24, 0x20, 4, {0, 1, 2}},
      {dxgi::kB5G5R5A1Unorm, 2, 16, 0x21, 2, {0, 1}},
      {dxgi::kR8Unorm, 3, 8, 0x20, 1, {0}},
      {dxgi::kA8Unorm, 3, 8, 0x20, 1, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // 29 x 13 cropped to 11 x 11 at (7, 1): odd sizes, an inner rectangle
    // and row padding all show up in the bytes.
    const Frame frame(c.format, 29, 13, c.sourceBytes);
    ImageView crop;
    ASSERT_TRUE(CropImage(frame.View(), {7, 1, 11, 11}, &crop).Ok());
    Result result;
    const std::vector<std::uint8_t> file = Encode(crop, &result);
    ASSERT_TRUE(result.Ok());
    const std::size_t fileBytes = c.order.size();
    // The file is 18 header bytes, then 11 rows of 11 pixels with no padding.
    ASSERT_EQ(file.size(), 18 + 11 * 11 * fileBytes);
    const std::vector<std::uint8_t> header = {0, 0, c.imageType, 0,  0, 0,  0, 0,       0,
                                              0, 0, 0,           11, 0, 11, 0, c.depth, c.descriptor};
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 18), header);
    for (std::uint32_t y = 0; y < 11; ++y) {
      for (std::uint32_t x = 0; x < 11; ++x) {
        for (std::size_t b = 0; b < fileBytes; ++b) {
          // Crop pixel (x, y) is frame pixel (x + 7, y + 1); for B8G8R8A8 the first byte of crop
          // pixel (0, 0) is Byte(1, 28).
          const std::uint32_t sourceIndex = (x + 7) * c.sourceBytes + static_cast<std::uint32_t>(c.order[b]);
          ASSERT_EQ(file[18 + (y * 11 + x) * fileBytes + b], Frame::Byte(y + 1, sourceIndex))
              << "pixel " << x << "," << y << " byte " << b;
        }
      }
    }
  }
}

TEST(TgaEncoderTest, RedAndBlueAreExchangedAndAlphaKept) {
  const std::uint8_t pixel[] = {10, 20, 30, 40};
  Result result;
  const auto file = Encode({dxgi::kR8G8B8A8Unorm, 1, 1, 4, pixel}, &result);
  ASSERT_TRUE(result.Ok());
  // The R8G8B8A8 source bytes 10, 20, 30, 40 must come out as 30, 20, 10, 40.
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 18, file.end()), (std::vector<std::uint8_t>{30, 20, 10, 40}));
}

TEST(TgaEncoderTest, FullFrameBackBufferHeader) {
  const Frame frame(dxgi::kB8G8R8A8Unorm, 800, 600, 4);
  ImageView crop;
  ASSERT_TRUE(CropImage(frame.View(), CentredSquare(800, 600), &crop).Ok());
  Result result;
  const auto file = Encode(crop, &result);
  ASSERT_TRUE(result.Ok());
  ASSERT_EQ(file.size(), 18u + 600u * 600u * 4u);
  EXPECT_EQ(file[2], 2);
  // 600 is 0x0258, stored low byte first.
  EXPECT_EQ(file[12], 0x58);
  EXPECT_EQ(file[13], 0x02);
  EXPECT_EQ(file[14], 0x58);
  EXPECT_EQ(file[15], 0x02);
  EXPECT_EQ(file[16], 32);
  EXPECT_EQ(file[17], 0x28);
  // Top row first: the first pixel is the frame's (100, 0), the last (699, 599).
  EXPECT_EQ(file[18], Frame::Byte(0, 400));
  EXPECT_EQ(file.back(), Frame::Byte(599, 699 * 4 + 3));
}

TEST(TgaEncoderTest, FormatsOutsideTheTableAndOversizedImagesAreNotSupported) {
  const std::uint8_t pixels[16] = {};
  // The last two images exceed 65535, the largest value the header's 16-bit size fields hold.
  const ImageView refused[] = {
      {dxgi::kR10G10B10A2Unorm, 1, 1, 4, pixels},
      {dxgi::kB5G6R5Unorm, 1, 1, 2, pixels},
      {10, 1, 1, 8, pixels},  // R16G16B16A16_FLOAT
      {0, 1, 1, 4, pixels},
      {dxgi::kB8G8R8A8Unorm, 65536, 1, 4, pixels},
      {dxgi::kB8G8R8A8Unorm, 1, 65536, 4, pixels},
  };
  for (const ImageView& image : refused) {
    TgaEncoder encoder;
    EXPECT_EQ(encoder.Begin(image).Code(), kTextureNotSupported)
        << image.format << " " << image.width << "x" << image.height;
    std::uint8_t out[64];
    EXPECT_EQ(EncodeTga(image, out, sizeof out).Code(), kTextureNotSupported);
  }
  TgaEncoder largest;
  // Only Begin and FileSize run here, so the 16-byte buffer is never read; the size needs 64-bit
  // arithmetic.
  EXPECT_TRUE(largest.Begin({dxgi::kR8Unorm, 65535, 65535, 65535, pixels}).Ok());
  EXPECT_EQ(largest.FileSize(), 18u + 65535ull * 65535ull);
}

TEST(TgaEncoderTest, ABufferTooSmallForTheFileIsRefused) {
  const std::uint8_t pixels[16] = {};
  // A 2x2 image at 4 bytes a pixel needs 18 + 16 bytes, and this buffer is one byte short.
  std::uint8_t out[18 + 15];
  EXPECT_EQ(EncodeTga({dxgi::kB8G8R8A8Unorm, 2, 2, 8, pixels}, out, sizeof out).Code(), kTextureInvalidArgument);
}

struct CollectingSink {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> writes;
  int failAt = -1;  // the write that fails, counted from 0

  static Result Write(void* context, const std::uint8_t* bytes, std::size_t size) {
    auto* self = static_cast<CollectingSink*>(context);
    // A write fails when the count of earlier successful writes equals failAt. A failed write is
    // not recorded, so failAt = 1 lets exactly one write through.
    if (static_cast<int>(self->writes.size()) == self->failAt) {
      return Result::Failure(CodeKind::kHresult, 0x80070070u, "writing the file", "the disk is full");
    }
    self->writes.push_back(size);
    self->bytes.insert(self->bytes.end(), bytes, bytes + size);
    return Result{};
  }
  TgaSink Sink() { return {&CollectingSink::Write, this}; }
};

TEST(TgaEncoderTest, StripsTogetherAreTheWholeFile) {
  const Frame frame(dxgi::kR8G8B8A8Unorm, 40, 30, 4);
  ImageView crop;
  ASSERT_TRUE(CropImage(frame.View(), CentredSquare(40, 30), &crop).Ok());
  Result result;
  const std::vector<std::uint8_t> whole = Encode(crop, &result);
  ASSERT_TRUE(result.Ok());

  struct Case {
    std::size_t stripBytes;
    std::vector<std::size_t> writes;
  };
  // CentredSquare(40, 30) gives a 30x30 crop, so one row is 120 bytes.
  const std::size_t row = 30 * 4;
  // The header goes with the first strip. Thirty rows in strips of 7 make four full strips and one
  // of 2 rows.
  const Case cases[] = {
      {1, {18 + row}},  // never less than a row
      {7 * row, {18 + 7 * row, 7 * row, 7 * row, 7 * row, 2 * row}},
      {15 * row + 1, {18 + 15 * row, 15 * row}},  // whole rows only
      {1 << 20, {18 + 30 * row}},                 // larger than the image
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stripBytes);
    CollectingSink sink;
    ASSERT_TRUE(WriteTga(crop, sink.Sink(), c.stripBytes).Ok());
    EXPECT_EQ(sink.bytes, whole);
    // A one-byte strip rounds up to one row per write, so the 30 rows need 30 writes.
    if (c.stripBytes == 1) {
      EXPECT_EQ(sink.writes.size(), 30u);
      EXPECT_EQ(sink.writes.front(), 18 + row);
    } else {
      EXPECT_EQ(sink.writes, c.writes);
    }
  }
}

TEST(TgaEncoderTest, StripWritingStopsAtTheFirstFailure) {
  const Frame frame(dxgi::kB8G8R8A8Unorm, 16, 16, 4);
  CollectingSink failing;
  failing.failAt = 1;
  // 256-byte strips are 4 rows of 64 bytes; the first write succeeds and the second fails.
  const Result failed = WriteTga(frame.View(), failing.Sink(), 4 * 64);
  EXPECT_EQ(failed.Code(), 0x80070070u);
  EXPECT_EQ(failed.Cause(), "the disk is full") << "the sink's own failure, as it gave it";
  EXPECT_EQ(failing.writes.size(), 1u);

  CollectingSink untouched;
  EXPECT_EQ(WriteTga({dxgi::kR10G10B10A2Unorm, 4, 4, 16, frame.bytes.data()}, untouched.Sink()).Code(),
            kTextureNotSupported);
  EXPECT_TRUE(untouched.writes.empty());

  CollectingSink empty;
  EXPECT_TRUE(WriteTga({dxgi::kR8Unorm, 0, 0, 0, frame.bytes.data()}, empty.Sink()).Ok());
  // A 0x0 image writes only its 18-byte header.
  EXPECT_EQ(empty.writes, std::vector<std::size_t>{18});
}

}  // namespace
