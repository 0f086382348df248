/*
 * Tests WritePngInParallel by writing known 8-bit pixel buffers to PNG files and reading each file
 * back four ways: with libvips, with libpng's simplified API, by inflating the joined IDAT data
 * with zlib, and with pngcheck where the build names it. Pixels and TerrainPixels make the test
 * data, and ImageOf wraps a buffer as a libvips image for the writer. One test round-trips many
 * widths, band counts, slice sizes and thread counts. One compares file size with libvips' own
 * pngsave at compression 1. One checks that failing writes report their step and leave neither the
 * file nor its ".partial" sibling.
 */
#include "build/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "build/stitch.h"
#include "capture/tga_header.h"
#include "platform/file_system.h"
#include "support/test_capture.h"

namespace vmap {
namespace {
namespace fs = std::filesystem;

// Pixels whose rows repeat every `period` rows with a byte changed here and
// there, noise within a row: deflate finds its matches only rows back, so
// they cross slices and a slice deflated without the right dictionary
// decodes to other pixels. A low `noise` makes a smoother, more compressible
// image.
std::vector<std::uint8_t> Pixels(int width, int height, int bands, int period, unsigned noise) {
  // Samples are interleaved, so a row holds width times bands bytes; for example, 1001 RGB pixels
  // make 3003 bytes.
  const std::size_t rowBytes = static_cast<std::size_t>(width) * bands;
  std::vector<std::uint8_t> pixels(rowBytes * height);
  for (int y = 0; y < height; ++y) {
    // The seed depends only on y % period, so rows y and y + period draw the same noise; with a
    // period of 5, rows 0, 5 and 10 share it.
    std::uint32_t state = 2463534242u + static_cast<std::uint32_t>(y % period) * 977u;
    for (std::size_t i = 0; i < rowBytes; ++i) {
      // A linear congruential step; its top byte, taken modulo noise, adds 0 to noise - 1 to the
      // smooth ramp, and a noise of 256 keeps the whole byte.
      state = state * 1664525u + 1013904223u;
      // The ramp rises by one per pixel across a row and by three per row within the period.
      const unsigned smooth = static_cast<unsigned>(i / bands + (y % period) * 3);
      // The cast to uint8_t wraps the sum modulo 256.
      pixels[y * rowBytes + i] = static_cast<std::uint8_t>(smooth + (state >> 24) % noise);
    }
    // Flips one byte per row, at (7 * y) mod rowBytes, so rows a period apart are near repeats
    // rather than exact ones; row 0 is XORed with 0 and stays unchanged.
    pixels[y * rowBytes + (static_cast<std::size_t>(y) * 7) % rowBytes] ^= static_cast<std::uint8_t>(y);
  }
  return pixels;
}

// Each caller keeps the vector alive while the image is in use, because the image is built from
// the vector's data.
vips::VImage ImageOf(std::vector<std::uint8_t>& pixels, int width, int height, int bands) {
  return vips::VImage::new_from_memory(pixels.data(), pixels.size(), width, height, bands, VIPS_FORMAT_UCHAR);
}

// The PNG's chunks by type, in file order.
struct Chunk {
  std::string type;
  std::vector<std::uint8_t> data;
};

// After the 8-byte PNG signature, each chunk is a 4-byte big-endian length, a 4-byte type, the
// data and a 4-byte CRC, which makes 12 bytes beyond the data; CRCs are not checked here.
std::vector<Chunk> ReadChunks(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<Chunk> chunks;
  std::size_t at = 8;
  while (at + 12 <= bytes.size()) {
    // Big-endian length; for example, bytes 00 00 20 00 give 8192.
    const std::size_t size =
        static_cast<std::size_t>(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
    // A chunk claiming more bytes than remain ends the walk, and the check below reports it.
    if (at + 12 + size > bytes.size()) break;
    chunks.push_back({std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                                  bytes.begin() + static_cast<std::ptrdiff_t>(at) + 8),
                      std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at) + 8,
                                                bytes.begin() + static_cast<std::ptrdiff_t>(at + 8 + size))});
    at += 12 + size;
  }
  // at equals the file size only when whole chunks cover the file exactly.
  EXPECT_EQ(at, bytes.size()) << "bytes after the last whole chunk";
  return chunks;
}

// The image data as one zlib stream, inflated by zlib itself, which checks
// the Adler-32: the whole stream must be consumed, ending exactly at its end.
void ExpectStreamInflatesTo(const fs::path& path, const std::vector<std::uint8_t>& pixels, int width, int bands) {
  std::vector<std::uint8_t> stream;
  // Starts at 8192 so the first IDAT passes the check below.
  std::size_t lastIdatBytes = 8192;
  for (const Chunk& chunk : ReadChunks(path)) {
    if (chunk.type == "IDAT") {
      // libpng's size for every chunk but the last.
      EXPECT_EQ(lastIdatBytes, 8192u) << "a short IDAT chunk before another";
      // Each IDAT is checked when the next one arrives, so only the last may be short.
      lastIdatBytes = chunk.data.size();
      EXPECT_LE(chunk.data.size(), 8192u);
      stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
    }
  }
  // The 2-byte zlib header and the 4-byte Adler-32 trailer make 6 bytes the least a stream can
  // hold.
  ASSERT_GE(stream.size(), 6u);
  // 0x78 is deflate with a 32 KiB window, and 0x7801 = 30721 = 31 × 991 passes zlib's header
  // check.
  EXPECT_EQ(stream[0], 0x78);
  EXPECT_EQ(stream[1], 0x01);  // level 1
  const std::size_t rowBytes = static_cast<std::size_t>(width) * bands;
  std::vector<std::uint8_t> expected;
  // The expected data puts filter byte 0 (None) before each row, which the stream must match byte
  // for byte.
  for (std::size_t at = 0; at < pixels.size(); at += rowBytes) {
    expected.push_back(0);
    expected.insert(expected.end(), pixels.begin() + static_cast<std::ptrdiff_t>(at),
                    pixels.begin() + static_cast<std::ptrdiff_t>(at + rowBytes));
  }
  // The 1024 spare bytes let an overlong stream inflate fully, so it fails the comparison instead
  // of stopping on a full buffer.
  std::vector<std::uint8_t> inflated(expected.size() + 1024);
  z_stream z{};
  ASSERT_EQ(inflateInit(&z), Z_OK);
  z.next_in = stream.data();
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = inflated.data();
  z.avail_out = static_cast<uInt>(inflated.size());
  // One call with all input and output space given: Z_STREAM_END comes only if the stream ends and
  // its Adler-32 matches.
  const int code = inflate(&z, Z_FINISH);
  EXPECT_EQ(code, Z_STREAM_END) << (z.msg != nullptr ? z.msg : "");
  EXPECT_EQ(z.avail_in, 0u) << "stream data after the final block";
  // Trims to the bytes actually produced, so a short result also fails the comparison.
  inflated.resize(z.total_out);
  inflateEnd(&z);
  EXPECT_TRUE(inflated == expected) << "the inflated rows differ from the filtered pixels";
}

void ExpectLibvipsReads(const fs::path& path, const std::vector<std::uint8_t>& pixels, int width, int height,
                        int bands) {
  vips::VImage read = vips::VImage::new_from_file(vmap::PathText(path).c_str());
  ASSERT_EQ(read.width(), width);
  ASSERT_EQ(read.height(), height);
  ASSERT_EQ(read.bands(), bands);
  ASSERT_EQ(read.format(), VIPS_FORMAT_UCHAR);
  std::size_t size = 0;
  // The copy is g_free'd right after the comparison.
  void* memory = read.write_to_memory(&size);
  // memcmp runs only when the sizes already match.
  const bool same = size == pixels.size() && std::memcmp(memory, pixels.data(), size) == 0;
  g_free(memory);
  EXPECT_TRUE(same) << "libvips reads other pixels";
}

void ExpectLibpngReads(const fs::path& path, const std::vector<std::uint8_t>& pixels, int width, int height,
                       int bands) {
  // The simplified API needs the version set and the rest zeroed before begin_read.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, vmap::PathText(path).c_str())) << image.message;
  EXPECT_EQ(static_cast<int>(image.width), width);
  EXPECT_EQ(static_cast<int>(image.height), height);
  // Indexed by band count: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA; index 0 is unused.
  static const png_uint_32 kFormats[5] = {0, PNG_FORMAT_GRAY, PNG_FORMAT_GA, PNG_FORMAT_RGB, PNG_FORMAT_RGBA};
  EXPECT_EQ(image.format, kFormats[bands]);
  // Asks libpng for the written layout, so the buffer lines up with pixels even if the check above
  // failed.
  image.format = kFormats[bands];
  std::vector<std::uint8_t> read(PNG_IMAGE_SIZE(image));
  // A null background, a row stride of 0 for packed rows, and no colormap.
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr)) << image.message;
  EXPECT_TRUE(read == pixels) << "libpng reads other pixels";
}

// pngcheck is a Linux program: the Windows build of these tests reads the
// files back with libpng alone.
void ExpectPngcheckAccepts([[maybe_unused]] const fs::path& path) {
#ifdef VANTOREL_PNGCHECK
  // The path is single-quoted for the shell because case names contain spaces and commas; exit
  // status 0 means pngcheck accepted the file.
  const std::string command = std::string(VANTOREL_PNGCHECK) + " -q '" + path.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
#endif
}

// A case's text names the file; sliceBytes and threads go to the writer's settings.
struct WriteCase {
  const char* what;
  int width;
  int height;
  int bands;
  std::size_t sliceBytes;
  int threads;
};

TEST(WritePngInParallel, ReadsBackToThePixelsWritten) {
  // Slice sizes count the filter byte: 101 × 2 + 1 = 203 bytes a row, so 3 × 203 holds three rows,
  // and 1001 × 3 + 1 = 3004. A sliceBytes of 1 still makes one slice per row, as the case's name
  // expects.
  const WriteCase cases[] = {
      {"grey, one slice", 37, 23, 1, 1u << 20, 2},
      {"grey, a slice per row", 37, 23, 1, 1, 3},
      {"grey and alpha, three rows a slice", 101, 31, 2, 3 * 203, 2},
      {"RGB of an odd width, many slices", 1001, 41, 3, 3 * 3004, 2},
      // Rows of 1333 bytes: a slice's dictionary reaches into several slices.
      {"RGBA, slices far shorter than the window", 333, 120, 4, 1400, 2},
      {"RGBA on one thread", 517, 97, 4, 20000, 1},
      {"RGBA smaller than one slice", 5, 3, 4, 4u << 20, 2},
      {"RGB of one pixel", 1, 1, 3, 1, 2},
  };
  const fs::path folder = maptest::FreshFolder("png-writer");
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> pixels = Pixels(c.width, c.height, c.bands, 5, 256);
    const fs::path path = folder / (std::string(c.what) + ".png");
    const PngWriteResult result =
        WritePngInParallel(ImageOf(pixels, c.width, c.height, c.bands), path, {1, c.threads, c.sliceBytes});
    ASSERT_TRUE(result.Ok()) << result.step << ": " << result.cause;
    // No ".partial" sibling may outlive a successful write.
    EXPECT_FALSE(fs::exists(path.parent_path() / SiblingName(path.filename().string(), ".partial")));
    ExpectLibvipsReads(path, pixels, c.width, c.height, c.bands);
    ExpectLibpngReads(path, pixels, c.width, c.height, c.bands);
    // The slices' deflate output, joined, must form one valid zlib stream over the filtered rows.
    ExpectStreamInflatesTo(path, pixels, c.width, c.bands);
    ExpectPngcheckAccepts(path);
  }
}

// Something like terrain: smooth noise at a few scales, with no exact
// repeats for deflate to find. libvips draws it the same on every run.
std::vector<std::uint8_t> TerrainPixels(int width, int height) {
  const auto noise = [&](int cellSize, int seed) {
    return vips::VImage::perlin(
        width, height, vips::VImage::option()->set("cell_size", cellSize)->set("uchar", true)->set("seed", seed));
  };
  // Worley output is cast to uchar below before it joins the Perlin bands.
  vips::VImage worley =
      vips::VImage::worley(width, height, vips::VImage::option()->set("cell_size", 48)->set("seed", 3));
  // Three Perlin scales and one Worley band make four bands, laid out like RGBA.
  vips::VImage image =
      noise(96, 1).bandjoin(noise(24, 2)).bandjoin(worley.cast(VIPS_FORMAT_UCHAR)).bandjoin(noise(200, 4));
  std::size_t size = 0;
  // Copied into a vector so the tests can wrap and compare it like Pixels' output.
  void* memory = image.write_to_memory(&size);
  std::vector<std::uint8_t> pixels(static_cast<std::uint8_t*>(memory), static_cast<std::uint8_t*>(memory) + size);
  g_free(memory);
  return pixels;
}

// Beside libvips' own PNG at the same level: the slices' flushes and their
// dictionaries cost a fraction of a percent, at the default slice and at
// slices of a few rows.
TEST(WritePngInParallel, SizeWithinOnePercentOfOneThread) {
  // An odd width; each filtered row is 1999 × 4 + 1 = 7997 bytes.
  constexpr int kWidth = 1999, kHeight = 700, kBands = 4;
  std::vector<std::uint8_t> pixels = TerrainPixels(kWidth, kHeight);
  const fs::path folder = maptest::FreshFolder("png-writer-size");
  const fs::path single = folder / "libvips.png";
  // The reference file: libvips' own PNG at compression 1, for the level-1 header checked above.
  ImageOf(pixels, kWidth, kHeight, kBands)
      .pngsave(vmap::PathText(single).c_str(), vips::VImage::option()->set("compression", 1));
  const double singleBytes = static_cast<double>(fs::file_size(single));
  // The writer's default slice size and 64 KiB, which is about eight rows of 7997 bytes.
  for (const std::size_t sliceBytes : {PngWriteSettings{}.sliceBytes, std::size_t{64} << 10}) {
    SCOPED_TRACE(sliceBytes);
    const fs::path parallel = folder / ("slices-" + std::to_string(sliceBytes) + ".png");
    const PngWriteResult result =
        WritePngInParallel(ImageOf(pixels, kWidth, kHeight, kBands), parallel, {1, 2, sliceBytes});
    ASSERT_TRUE(result.Ok()) << result.step << ": " << result.cause;
    const double parallelBytes = static_cast<double>(fs::file_size(parallel));
    // Printed so a run shows the sizes even when the test passes.
    std::printf("slices of %zu bytes: %.0f bytes, libvips on one thread %.0f (%+.3f%%)\n", sliceBytes, parallelBytes,
                singleBytes, (parallelBytes / singleBytes - 1) * 100);
    // Within one percent either way of the reference size.
    EXPECT_NEAR(parallelBytes / singleBytes, 1.0, 0.01) << parallelBytes << " bytes against " << singleBytes;
    ExpectStreamInflatesTo(parallel, pixels, kWidth, kBands);
    ExpectPngcheckAccepts(parallel);
  }
  ExpectPngcheckAccepts(single);
}

// A failed write leaves neither the file nor its partial file, and says
// which step failed and why.
TEST(WritePngInParallel, FailuresLeaveNothing) {
  const fs::path folder = maptest::FreshFolder("png-writer-failures");
  std::vector<std::uint8_t> pixels = Pixels(64, 16, 4, 5, 256);
  {
    SCOPED_TRACE("16-bit image");
    const fs::path path = folder / "wide.png";
    // A cast to 16-bit samples, which the writer must refuse before creating anything.
    const PngWriteResult result =
        WritePngInParallel(ImageOf(pixels, 64, 16, 4).cast(VIPS_FORMAT_USHORT), path, PngWriteSettings{});
    EXPECT_EQ(result.step, "check the image");
    EXPECT_FALSE(fs::exists(path));
  }
  {
    SCOPED_TRACE("five bands");
    // Zero-filled; a PNG has no colour type with five channels.
    std::vector<std::uint8_t> five(64 * 16 * 5);
    const fs::path path = folder / "five.png";
    EXPECT_EQ(WritePngInParallel(ImageOf(five, 64, 16, 5), path, PngWriteSettings{}).step, "check the image");
    EXPECT_FALSE(fs::exists(path));
  }
  {
    SCOPED_TRACE("no such folder");
    // The parent folder does not exist, so creating the file fails with ENOENT.
    const fs::path path = folder / "absent" / "map.png";
    const PngWriteResult result = WritePngInParallel(ImageOf(pixels, 64, 16, 4), path, PngWriteSettings{});
    EXPECT_FALSE(result.Ok());
    EXPECT_EQ(result.code, ENOENT);
    EXPECT_NE(result.step.find("create"), std::string::npos) << result.step;
  }
  {
    // A tile cut short after its header was read fails part way down the
    // image, with slices already deflated.
    SCOPED_TRACE("tile cut short");
    constexpr int kSide = 300;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kSide) * kSide * 3, 90);
    TileFile tile;
    tile.path = folder / "tile.tga";
    tile.state = TileState::kPresent;
    maptest::WriteTile(tile.path, kSide, kSide, rgb, 255);
    std::string error;
    // The layout is read while the file is whole, so the loader expects pixels the truncation
    // below removes.
    ASSERT_TRUE(ReadTgaLayout(tile.path, tile.layout, error)) << error;
    fs::resize_file(tile.path, fs::file_size(tile.path) / 2);
    const fs::path path = folder / "cut.png";
    const auto failures = std::make_shared<TileReadFailures>();
    // Slices of 4096 bytes span only a few 1201-byte rows, so several are deflated before the
    // loader meets the missing half.
    const PngWriteResult result = WritePngInParallel(LoadTile(tile, 4, false, failures), path, {1, 2, 4096});
    EXPECT_EQ(result.step, "compute the image");
    EXPECT_NE(result.cause.find("cut short"), std::string::npos) << result.cause;
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(path.parent_path() / SiblingName(path.filename().string(), ".partial")));
  }
}

}  // namespace
}  // namespace vmap
