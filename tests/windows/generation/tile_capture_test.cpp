#include "generation/tile_capture_win.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/platform.h"
#include "base/platform_win.h"
#include "generation/generation_request.h"
#include "generation/tile_save_win.h"
#include "readback/view_shift.h"
#include "support/scoped_platform.h"
#include "texture/d3d_test_device.h"
#include "texture/test_folder_win.h"

namespace {

// The log's stream and colours while a test runs.
class LogText {
 public:
  LogText() : m_stream(std::tmpfile()), m_previous(g_logSink) {
    s_colours.clear();
    g_logSink.stream = m_stream;
    g_logSink.setColour = [](std::uint16_t colour) { s_colours.push_back(colour); };
  }
  ~LogText() {
    g_logSink = m_previous;
    std::fclose(m_stream);
  }
  std::string Text() const {
    std::fflush(m_stream);
    std::rewind(m_stream);
    std::string text;
    char buffer[1024];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, m_stream)) > 0) text.append(buffer, got);
    return text;
  }
  static std::vector<std::uint16_t> s_colours;

 private:
  std::FILE* m_stream;
  LogSink m_previous;
};
std::vector<std::uint16_t> LogText::s_colours;

class TileCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The writer runs on a thread of its own, as in the game.
    UseWindowsPlatform();
    SetLevel(m_folder.NarrowPath(), 0);
    m_request.Capture().HandToCapture(0, 3, 1, PoseProof{});
  }
  // The level the cells belong to: its folder and tile side (0: any). Its
  // cells settle for the fewest frames, by count alone.
  void SetLevel(const std::string& folder, std::uint32_t tileSide) {
    m_request.Capture().SetLevel({folder, 0, "", QuickSettle(), tileSide});
  }
  static SettleSettings QuickSettle() {
    SettleSettings settle;
    settle.frames = 0;
    settle.milliseconds = 0;
    settle.measureLag = false;
    return settle;
  }
  // The game's Presents, as the hook makes them, until the cell handed over
  // has been claimed and ended (a bounded count of frames).
  void PresentUntilCaptured(IDXGISwapChain* swapChain, ID3D11Device* device, ID3D11DeviceContext* context) {
    for (int present = 0; present < 100 && m_request.Capture().CapturePending(); ++present) {
      m_capture.OnPresent(swapChain, device, context, 1);
    }
  }
  void PresentUntilCaptured(D3DTestSwapChain& chain) {
    PresentUntilCaptured(chain.SwapChain(), chain.Device(), chain.Context());
  }

  // Presents until every tile copied has been written: the ring is looked
  // at as each Present would, and the writer's results are waited for.
  std::vector<WriteResult> WaitForWrites(ID3D11DeviceContext* context, std::size_t expected = 1) {
    std::vector<WriteResult> results;
    for (int look = 0; look < 10000 && results.size() < expected; ++look) {
      m_capture.Readback().CollectTiles(context);
      m_request.Writes().Take(&results);
      if (results.size() < expected) m_request.Writes().WaitForNext(1);
    }
    return results;
  }
  // One tile, its copy and its write.
  std::vector<WriteResult> CaptureAndWrite(D3DTestSwapChain& chain) {
    PresentUntilCaptured(chain);
    if (m_request.Capture().LastCapture().status != CaptureStatus::kCopied) return {};
    return WaitForWrites(chain.Context());
  }
  std::wstring TilePath() const { return m_folder.File(L"grid_0_3.tga"); }
  std::string PathLine() const { return m_folder.NarrowPath() + "\\grid_0_3.tga\n"; }

  // Put back last, once the request has closed its Windows signal.
  ScopedPlatform m_platform;
  TestFolder m_folder;
  GenerationRequest m_request;
  // The Present step with the GPU side of the tiles; freed before the
  // request its writes are told to.
  TileCapture m_capture{m_request, [](const CellHandOver&) { return true; }};
};

// Pixel bytes that differ in every position of an 800-wide frame.
std::vector<std::uint8_t> FramePattern(UINT width, UINT height) {
  std::vector<std::uint8_t> bytes(std::size_t{width} * height * 4);
  for (UINT y = 0; y < height; ++y) {
    for (UINT x = 0; x < width; ++x) {
      std::uint8_t* p = &bytes[(std::size_t{y} * width + x) * 4];
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(x >> 8 | y << 4);
      p[2] = static_cast<std::uint8_t>(y);
      p[3] = static_cast<std::uint8_t>(y >> 8 | 0x80);
    }
  }
  return bytes;
}

TEST_F(TileCaptureTest, NothingHappensWhileNoTileIsRequested) {
  m_request.Capture().CaptureFinished();
  LogText log;
  m_capture.OnPresent(nullptr, nullptr, nullptr, 1);
  EXPECT_EQ(log.Text(), "");
  EXPECT_TRUE(m_folder.Files().empty());
}

TEST_F(TileCaptureTest, CentredSquareOfTheBackBufferBecomesTheTile) {
  D3DTestSwapChain chain(DXGI_FORMAT_B8G8R8A8_UNORM, 800, 600, 1);
  ASSERT_TRUE(chain.Ok()) << std::hex << chain.Result();
  const std::vector<std::uint8_t> frame = FramePattern(800, 600);
  ASSERT_TRUE(chain.Fill(frame.data(), 800 * 4));
  LogText log;
  const std::vector<WriteResult> written = CaptureAndWrite(chain);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].row, 0);
  EXPECT_EQ(written[0].column, 3);
  EXPECT_TRUE(written[0].result.Ok()) << written[0].result.Text();

  EXPECT_EQ(log.Text(), PathLine());
  EXPECT_TRUE(LogText::s_colours.empty());  // a plain print, not a log line
  EXPECT_FALSE(m_request.Capture().CapturePending());
  const std::vector<std::uint8_t> file = TestFolder::Read(TilePath());
  ASSERT_EQ(file.size(), 18u + 600u * 600u * 4u);
  const std::vector<std::uint8_t> header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x58, 0x02, 0x58, 0x02, 32, 0x28};
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 18), header);
  for (std::size_t y = 0; y < 600; ++y) {
    ASSERT_TRUE(
        std::equal(file.begin() + 18 + y * 2400, file.begin() + 18 + (y + 1) * 2400, frame.begin() + y * 3200 + 400))
        << "row " << y;
  }
  EXPECT_EQ(m_folder.Files(), std::vector<std::wstring>{L"grid_0_3.tga"});
}

// An odd tile side and an odd margin beside the square (its left edge rounds
// down): the square is read back row by row, byte for byte.
TEST_F(TileCaptureTest, AnOddSizedSquareIsReadBackByteForByte) {
  constexpr UINT kWidth = 101;
  constexpr UINT kHeight = 37;
  constexpr UINT kLeft = (kWidth - kHeight) / 2;
  D3DTestSwapChain chain(DXGI_FORMAT_B8G8R8A8_UNORM, kWidth, kHeight, 1);
  ASSERT_TRUE(chain.Ok()) << std::hex << chain.Result();
  const std::vector<std::uint8_t> frame = FramePattern(kWidth, kHeight);
  ASSERT_TRUE(chain.Fill(frame.data(), kWidth * 4));
  LogText log;
  const std::vector<WriteResult> written = CaptureAndWrite(chain);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_TRUE(written[0].result.Ok()) << written[0].result.Text();
  const std::vector<std::uint8_t> file = TestFolder::Read(TilePath());
  ASSERT_EQ(file.size(), 18u + kHeight * kHeight * 4u);
  for (std::size_t y = 0; y < kHeight; ++y) {
    ASSERT_TRUE(std::equal(file.begin() + 18 + y * kHeight * 4, file.begin() + 18 + (y + 1) * kHeight * 4,
                           frame.begin() + y * kWidth * 4 + kLeft * 4))
        << "row " << y;
  }
}

TEST_F(TileCaptureTest, RedAndBlueOfAnRgbaBackBufferAreExchanged) {
  D3DTestSwapChain chain(DXGI_FORMAT_R8G8B8A8_UNORM, 320, 200, 1);
  ASSERT_TRUE(chain.Ok()) << std::hex << chain.Result();
  std::vector<std::uint8_t> frame(320 * 200 * 4);
  for (std::size_t i = 0; i < frame.size(); i += 4) {
    frame[i] = 10;
    frame[i + 1] = 20;
    frame[i + 2] = 30;
    frame[i + 3] = 40;
  }
  ASSERT_TRUE(chain.Fill(frame.data(), 320 * 4));
  LogText log;
  ASSERT_EQ(CaptureAndWrite(chain).size(), 1u);
  const std::vector<std::uint8_t> file = TestFolder::Read(TilePath());
  ASSERT_EQ(file.size(), 18u + 200u * 200u * 4u);
  for (std::size_t i = 18; i < file.size(); i += 4) {
    ASSERT_EQ(file[i], 30);
    ASSERT_EQ(file[i + 1], 20);
    ASSERT_EQ(file[i + 2], 10);
    ASSERT_EQ(file[i + 3], 40);
  }
}

TEST_F(TileCaptureTest, MultisampledBackBufferIsResolved) {
  D3DTestSwapChain chain(DXGI_FORMAT_B8G8R8A8_UNORM, 400, 300, 4);
  ASSERT_TRUE(chain.Ok()) << std::hex << chain.Result();
  const float colour[4] = {0.0f, 1.0f, 1.0f, 1.0f};  // B8G8R8A8 stores blue, green, red, alpha
  ASSERT_TRUE(chain.Clear(colour));
  LogText log;
  ASSERT_EQ(CaptureAndWrite(chain).size(), 1u);
  EXPECT_EQ(log.Text(), PathLine());
  const std::vector<std::uint8_t> file = TestFolder::Read(TilePath());
  ASSERT_EQ(file.size(), 18u + 300u * 300u * 4u);
  for (std::size_t i = 18; i < file.size(); i += 4) {
    ASSERT_EQ(file[i], 255);
    ASSERT_EQ(file[i + 1], 255);
    ASSERT_EQ(file[i + 2], 0);
    ASSERT_EQ(file[i + 3], 255);
  }
}

TEST_F(TileCaptureTest, TallerThanWideFailsTheCropAndWritesNothing) {
  D3DTestSwapChain chain(DXGI_FORMAT_B8G8R8A8_UNORM, 600, 800, 1);
  ASSERT_TRUE(chain.Ok()) << std::hex << chain.Result();
  LogText log;
  PresentUntilCaptured(chain);
  // The result in words, and no thread's last error: no call here sets one.
  EXPECT_EQ(
      log.Text(),
      "Could not crop captured image. Result 0x80070057: copying the frame's centred square: the frame (600 x 800) "
      "is higher than wide, or empty\n");
  EXPECT_EQ(LogText::s_colours, std::vector<std::uint16_t>{kLogColourError});
  EXPECT_TRUE(m_folder.Files().empty());
  EXPECT_FALSE(m_request.Capture().CapturePending());
}

TEST_F(TileCaptureTest, UnsupportedFormatPrintsThePathAndLeavesNoFile) {
  D3DTestSwapChain chain(DXGI_FORMAT_R10G10B10A2_UNORM, 400, 300, 1);
  ASSERT_TRUE(chain.Ok()) << std::hex << chain.Result();
  LogText log;
  const std::vector<WriteResult> written = CaptureAndWrite(chain);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].result.Code(), 0x80070032u);
  const std::string text = log.Text();
  ASSERT_EQ(text.rfind(PathLine(), 0), 0u) << text;
  // The result says why; no thread's last error is read after calls that did not set it.
  EXPECT_EQ(
      text.substr(PathLine().size()),
      "Could not save to file. Result 0x80070032: encoding the TGA file: a TGA file does not take the format 24\n");
  EXPECT_TRUE(m_folder.Files().empty());
  EXPECT_FALSE(m_request.Capture().CapturePending());
}

TEST_F(TileCaptureTest, MissingFolderFailsTheSave) {
  D3DTestSwapChain chain(DXGI_FORMAT_B8G8R8A8_UNORM, 400, 300, 1);
  ASSERT_TRUE(chain.Ok()) << std::hex << chain.Result();
  SetLevel(m_request.Capture().OutputFolder() + "\\missing", 0);
  m_request.Capture().HandToCapture(0, 3, 1, PoseProof{});
  LogText log;
  const std::vector<WriteResult> written = CaptureAndWrite(chain);
  // A folder that is gone stops the run, which says so in one line: the
  // writer hands the real cause back without a line of its own.
  EXPECT_EQ(log.Text().find("Could not save to file"), std::string::npos) << log.Text();
  EXPECT_EQ(m_request.Capture().LastCapture().status, CaptureStatus::kCopied);
  ASSERT_EQ(written.size(), 1u);
  // The durable write's system error, as it came.
  EXPECT_EQ(written[0].result.Kind(), CodeKind::kSystemError);
  EXPECT_EQ(SystemErrorOf(written[0].result), 3u);
  EXPECT_TRUE(m_folder.Files().empty());
  EXPECT_FALSE(m_request.Capture().CapturePending());
}

// A back buffer that no longer fits the request's tile side gives no tile
// and no line: the run waits for one that does.
TEST_F(TileCaptureTest, BackBufferOfAnotherSizeWritesNothing) {
  D3DTestSwapChain chain(DXGI_FORMAT_B8G8R8A8_UNORM, 400, 300, 1);
  ASSERT_TRUE(chain.Ok()) << std::hex << chain.Result();
  const struct {
    std::uint32_t side;
    CaptureStatus status;
  } cases[] = {{300, CaptureStatus::kCopied}, {600, CaptureStatus::kWrongSize}, {200, CaptureStatus::kWrongSize}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    SetLevel(m_folder.NarrowPath(), c.side);
    m_request.Capture().HandToCapture(0, static_cast<int>(c.side), 1, PoseProof{});
    LogText log;
    const std::size_t written = CaptureAndWrite(chain).size();
    EXPECT_EQ(m_request.Capture().LastCapture().status, c.status);
    EXPECT_EQ(written, c.status == CaptureStatus::kCopied ? 1u : 0u);
    EXPECT_EQ(log.Text().find("Could not"), std::string::npos) << log.Text();
    if (c.status == CaptureStatus::kWrongSize) {
      EXPECT_EQ(m_request.Capture().LastCapture().width, 400u);
      EXPECT_EQ(m_request.Capture().LastCapture().height, 300u);
    }
  }
  EXPECT_EQ(m_folder.Files().size(), 1u);
}

// The copies of three cells are in flight at once without waiting for the
// GPU; a fourth waits for a free slot; each reaches its own file with its own
// frame once the ring is looked at.
TEST_F(TileCaptureTest, RingHoldsThreeCopiesAndWritesEachWithItsFrame) {
  D3DTestSwapChain chain(DXGI_FORMAT_B8G8R8A8_UNORM, 200, 100, 1);
  ASSERT_TRUE(chain.Ok()) << std::hex << chain.Result();
  LogText log;
  for (int column = 0; column < 3; ++column) {
    // B8G8R8A8 stores blue, green, red, alpha: blue says which frame.
    const float colour[4] = {1.0f, 0.5f, column * 60 / 255.0f, 1.0f};
    ASSERT_TRUE(chain.Clear(colour));
    m_request.Capture().HandToCapture(1, column, 1, PoseProof{});
    PresentUntilCaptured(chain);
    ASSERT_EQ(m_request.Capture().LastCapture().status, CaptureStatus::kCopied);
  }
  EXPECT_EQ(m_capture.Readback().TilesInFlight(), 3);
  EXPECT_FALSE(m_capture.Readback().TileSlotFree());
  const std::vector<WriteResult> written = WaitForWrites(chain.Context(), 3);
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(m_capture.Readback().TilesInFlight(), 0);
  for (int column = 0; column < 3; ++column) {
    SCOPED_TRACE(column);
    EXPECT_EQ(written[column].column, column);  // in the order copied
    const std::vector<std::uint8_t> file =
        TestFolder::Read(m_folder.File((L"grid_1_" + std::to_wstring(column) + L".tga").c_str()));
    ASSERT_EQ(file.size(), 18u + 100u * 100u * 4u);
    EXPECT_EQ(file[18], column * 60);  // blue of the first pixel
    EXPECT_EQ(file[file.size() - 4], file[18]);
  }
}

// A disk that stalls: each save waits until the test lets the disk go on.
HANDLE g_diskGoesOn = nullptr;

Result StalledSave(const ImageView& image, const std::string& path) {
  WaitForSingleObject(g_diskGoesOn, INFINITE);
  return SaveTile(image, path);
}

// The stalled disk's event, made for the test and closed after it.
class StalledDisk {
 public:
  StalledDisk() { g_diskGoesOn = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  ~StalledDisk() {
    CloseHandle(g_diskGoesOn);
    g_diskGoesOn = nullptr;
  }
  StalledDisk(const StalledDisk&) = delete;
  StalledDisk& operator=(const StalledDisk&) = delete;
  static void GoOn() { SetEvent(g_diskGoesOn); }
};

// Lets the disk go on however the test ends, before the writer it blocks
// is waited for.
struct GoOnAtTheEnd {
  ~GoOnAtTheEnd() { StalledDisk::GoOn(); }
};

// The writer stalls: once the writer's buffers and the ring are full, a
// cell's settled frame finds no room and waits, told to the worker; the
// fence is left as it was, and the first frame with room once the disk goes
// on is the tile.
TEST_F(TileCaptureTest, ACellWaitsForRoomWhileTheDiskStallsAndIsTakenOnceThereIsRoom) {
  StalledDisk disk;
  TileCapture stalled{m_request, [](const CellHandOver&) { return true; }, &StalledSave};
  GoOnAtTheEnd goOn;
  D3DTestSwapChain chain(DXGI_FORMAT_B8G8R8A8_UNORM, 200, 100, 1);
  ASSERT_TRUE(chain.Ok()) << std::hex << chain.Result();
  CellHandOver& cell = m_request.Capture();
  cell.CaptureFinished();
  LogText log;
  const auto present = [&] { stalled.OnPresent(chain.SwapChain(), chain.Device(), chain.Context(), 1); };
  // The writer holds two tiles (one being saved, one queued) and the ring
  // three; each copy is handed on once the GPU has done it.
  int copied = 0;
  for (int column = 0; column < 8; ++column) {
    cell.HandToCapture(2, column, 1, PoseProof{});
    for (int frame = 0; frame < 100 && cell.CapturePending(); ++frame) present();
    if (cell.CapturePending()) break;
    ASSERT_EQ(cell.LastCapture().status, CaptureStatus::kCopied);
    ++copied;
    for (int look = 0; look < 1000 && stalled.Readback().TilesInFlight() > std::max(0, copied - 2); ++look) {
      stalled.Readback().CollectTiles(chain.Context());
      if (stalled.Readback().TilesInFlight() > std::max(0, copied - 2)) m_request.Writes().WaitForNext(1);
    }
  }
  EXPECT_EQ(copied, 5);
  EXPECT_FALSE(stalled.Readback().TileSlotFree());
  for (int frame = 0; frame < 100; ++frame) present();
  EXPECT_TRUE(cell.CapturePending()) << "no room: the cell waits";
  EXPECT_TRUE(cell.WaitingForRoom());

  StalledDisk::GoOn();
  std::vector<WriteResult> written;
  for (int look = 0; look < 2000 && (cell.CapturePending() || written.size() < 6); ++look) {
    present();
    m_request.Writes().Take(&written);
    if (cell.CapturePending() || written.size() < 6) m_request.Writes().WaitForNext(10);
  }
  EXPECT_FALSE(cell.CapturePending()) << "the first frame with room is the tile";
  EXPECT_EQ(cell.LastCapture().status, CaptureStatus::kCopied);
  EXPECT_FALSE(cell.WaitingForRoom());
  ASSERT_EQ(written.size(), 6u);
  for (int column = 0; column < 6; ++column) {
    EXPECT_EQ(written[column].column, column);
    EXPECT_TRUE(written[column].result.Ok()) << written[column].result.Text();
  }
  EXPECT_EQ(m_folder.Files().size(), 6u);
}

TEST_F(TileCaptureTest, NoSwapChainFailsToGetTheBackBuffer) {
  LogText log;
  PresentUntilCaptured(nullptr, nullptr, nullptr);
  EXPECT_EQ(
      log.Text(),
      "Could not get backbuffer for screen capture. Result 0x80004003: getting the back buffer: invalid pointer\n");
  EXPECT_FALSE(m_request.Capture().CapturePending());
}

// The lines copied are the square's sampled rows, read back once the GPU is
// done; a change off those rows, or outside the square, is not seen.
struct FrameComparison {
  std::uint64_t present = 0;
  bool alike = false;
  bool operator==(const FrameComparison&) const = default;
};

// Each frame that arrives compared with the one that arrived before it.
class ComparingSink : public SampledFrameSink {
 public:
  void FrameArrived(std::uint64_t present, const FrameLines* lines) override {
    ASSERT_NE(lines, nullptr);
    if (m_previousPresent != 0) comparisons.push_back({present, FramesAlike(m_previous, *lines)});
    m_previous = *lines;
    m_previousPresent = present;
  }
  std::vector<FrameComparison> comparisons;

 private:
  FrameLines m_previous;
  std::uint64_t m_previousPresent = 0;
};

std::vector<FrameComparison> CollectAllComparisons(TileReadback& readback, ID3D11DeviceContext* context,
                                                   ComparingSink& sink) {
  sink.comparisons.clear();
  // Waits for the GPU's copies, looked at as each Present would.
  for (int look = 0; look < 10000 && readback.SamplesInFlight() > 0; ++look) {
    readback.CollectSampledFrames(context, sink);
    if (readback.SamplesInFlight() > 0) Sleep(1);
  }
  return sink.comparisons;
}

// The frame the chain shows now, its home rows sampled as Present `present`.
bool SampleFrame(TileReadback& readback, D3DTestSwapChain& chain, std::uint64_t present) {
  BackBufferFrame frame;
  return TakeBackBuffer(chain.SwapChain(), chain.Device(), chain.Context(), &frame).Ok() &&
         readback.SampleFrame(frame, present, RowsToSample(frame.description.Height, 0));
}

// The rows sampled are the frame's rows as listed, margins and all, byte
// for byte once the GPU is done: the home rows, and for a step down the
// rows that show what the last view's home rows showed.
TEST_F(TileCaptureTest, SampledRowsAreTheFramesRowsAcrossItsWholeWidth) {
  constexpr UINT kWidth = 800, kHeight = 600;
  D3DTestSwapChain chain(DXGI_FORMAT_B8G8R8A8_UNORM, kWidth, kHeight, 1);
  ASSERT_TRUE(chain.Ok()) << std::hex << chain.Result();
  const std::vector<std::uint8_t> frame = FramePattern(kWidth, kHeight);
  ASSERT_TRUE(chain.Fill(frame.data(), kWidth * 4));
  struct Keeping : SampledFrameSink {
    std::vector<FrameLines> arrived;
    void FrameArrived(std::uint64_t, const FrameLines* lines) override {
      if (lines != nullptr) arrived.push_back(*lines);
    }
  } sink;
  for (int dy : {0, 300, -150}) {
    SCOPED_TRACE(dy);
    const std::vector<std::uint32_t> rows = RowsToSample(kHeight, dy);
    BackBufferFrame taken;
    ASSERT_TRUE(TakeBackBuffer(chain.SwapChain(), chain.Device(), chain.Context(), &taken).Ok());
    ASSERT_TRUE(m_capture.Readback().SampleFrame(taken, 1, rows));
    sink.arrived.clear();
    for (int look = 0; look < 10000 && m_capture.Readback().SamplesInFlight() > 0; ++look) {
      m_capture.Readback().CollectSampledFrames(chain.Context(), sink);
      if (m_capture.Readback().SamplesInFlight() > 0) Sleep(1);
    }
    ASSERT_EQ(sink.arrived.size(), 1u);
    const FrameLines& lines = sink.arrived[0];
    EXPECT_EQ(lines.rows, rows);
    ASSERT_EQ(lines.width, kWidth);
    ASSERT_EQ(lines.pixels.size(), std::size_t{kWidth} * rows.size() * 4);
    for (std::size_t line = 0; line < rows.size(); ++line) {
      EXPECT_EQ(std::memcmp(&lines.pixels[line * kWidth * 4], &frame[std::size_t{rows[line]} * kWidth * 4], kWidth * 4),
                0)
          << "row " << rows[line];
    }
  }
}

TEST_F(TileCaptureTest, FrameLinesOfAMultisampledBackBufferAreResolved) {
  D3DTestSwapChain chain(DXGI_FORMAT_R8G8B8A8_UNORM, 400, 300, 4);
  ASSERT_TRUE(chain.Ok()) << std::hex << chain.Result();
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  const float lighter[4] = {0.5f, 0.52f, 0.5f, 1.0f};  // 5 of 255 more green
  for (std::uint64_t present = 1; present <= 3; ++present) {
    ASSERT_TRUE(chain.Clear(present < 3 ? grey : lighter));
    ASSERT_TRUE(SampleFrame(m_capture.Readback(), chain, present));
  }
  ComparingSink sink;
  EXPECT_EQ(CollectAllComparisons(m_capture.Readback(), chain.Context(), sink),
            (std::vector<FrameComparison>{{2, true}, {3, false}}));
}

}  // namespace
