#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "base/platform.h"
#include "readback/readback_ring.h"
#include "readback/tile_writer.h"
#include "support/log_capture.h"
#include "support/scoped_platform.h"
#include "texture/gpu_result.h"

namespace {

constexpr std::uint32_t kFormatB8G8R8A8 = 87;
constexpr std::uint32_t kDiskFull = 0x80070070;

void* StartStdThread(void (*body)(void*), void* argument) { return new std::thread(body, argument); }

void JoinStdThread(void* thread) {
  auto* running = static_cast<std::thread*>(thread);
  running->join();
  delete running;
}

// A GPU whose copies finish only when the test says so. Each slot's
// "texture" is a 2 x 2 image whose bytes all hold the number of the copy
// made into it. Mapping a slot whose copy is not done is recorded as a fault.
struct FakeDevice {
  static constexpr int kSide = 2;
  bool done[ReadbackRing::kSlots] = {};
  std::uint8_t pixels[ReadbackRing::kSlots][kSide * kSide * 4] = {};
  bool mapped[ReadbackRing::kSlots] = {};
  int copies = 0;
  bool failCopy = false;
  std::uint32_t mapResult = 0;  // the map fails with this code when not 0
  std::vector<int> mapsBeforeDone;
  std::vector<int> mapOrder;

  ReadbackDevice Seam() {
    ReadbackDevice device;
    device.context = this;
    device.copy = [](void* context, int slot) {
      FakeDevice& self = *static_cast<FakeDevice*>(context);
      if (self.failCopy) return GpuFailure(0x887A0005, "copying the frame");
      ++self.copies;
      for (std::uint8_t& byte : self.pixels[slot]) byte = static_cast<std::uint8_t>(self.copies);
      self.done[slot] = false;
      return Result{};
    };
    device.copyDone = [](void* context, int slot) { return static_cast<FakeDevice*>(context)->done[slot]; };
    device.map = [](void* context, int slot, ImageView* view) {
      FakeDevice& self = *static_cast<FakeDevice*>(context);
      if (!self.done[slot]) self.mapsBeforeDone.push_back(slot);
      if (self.mapResult != 0) return GpuFailure(self.mapResult, "mapping the staging texture");
      self.mapped[slot] = true;
      self.mapOrder.push_back(slot);
      // A row pitch wider than the row, as a GPU's.
      *view = {kFormatB8G8R8A8, 1, 2, 8, self.pixels[slot]};
      return Result{};
    };
    device.unmap = [](void* context, int slot) { static_cast<FakeDevice*>(context)->mapped[slot] = false; };
    return device;
  }
};

// What the writer was given and what the targets were told, in order.
struct Written {
  std::string path;
  std::uint8_t firstByte;
  std::size_t rowPitch;
};

std::vector<Written> g_saved;
std::atomic<int> g_entered{0};
std::atomic<bool> g_hold{false};
std::string g_failPath;

Result RecordingSave(const ImageView& image, const std::string& path) {
  g_entered.fetch_add(1);
  while (g_hold.load()) std::this_thread::yield();
  g_saved.push_back({path, image.pixels[0], image.rowPitch});
  return path == g_failPath
             ? Result::Failure(CodeKind::kHresult, kDiskFull, "writing \"" + path + "\"", "the disk is full")
             : Result{};
}

struct Told {
  int row, column;
  std::uint32_t result;  // the code, 0 for a success
};

// Every write's end, in the order told.
class RecordingSink : public TileWriteSink {
 public:
  void WriteFinished(int row, int column, const Result& result) override;
};
RecordingSink g_sink;

class TileReadbackTest : public ::testing::Test {
  friend class RecordingSink;

 protected:
  void SetUp() override {
    g_saved.clear();
    g_entered = 0;
    g_hold = false;
    g_failPath.clear();
    s_told.clear();
    s_toldCount = 0;
  }
  static void UseThreads() {
    g_platform.startThread = &StartStdThread;
    g_platform.joinThread = &JoinStdThread;
  }

  static TileTarget Target(int column) {
    TileTarget target;
    target.row = 1;
    target.column = column;
    target.path = "map\\grid_1_" + std::to_string(column) + ".tga";
    target.sink = &g_sink;
    return target;
  }
  // Two tiles pushed while the writer is held inside its first save.
  static void PushTwoHeld(TileWriter& writer) {
    static std::uint8_t pixels[16] = {};
    const ImageView image{kFormatB8G8R8A8, 2, 2, 8, pixels};
    g_hold = true;
    ASSERT_TRUE(writer.Push(Target(0), image));
    ASSERT_TRUE(writer.Push(Target(1), image));
    g_hold = false;
  }
  static void WaitForTold(int count) {
    while (s_toldCount.load(std::memory_order_acquire) < count) std::this_thread::yield();
  }

  static std::vector<Told> s_told;
  static std::atomic<int> s_toldCount;
  ScopedPlatform m_platform;
};
std::vector<Told> TileReadbackTest::s_told;
std::atomic<int> TileReadbackTest::s_toldCount{0};

void RecordingSink::WriteFinished(int row, int column, const Result& result) {
  TileReadbackTest::s_told.push_back({row, column, result.Ok() ? 0u : result.Code()});
  TileReadbackTest::s_toldCount.fetch_add(1, std::memory_order_release);
}

using ReadbackRingTest = TileReadbackTest;
using TileWriterTest = TileReadbackTest;

// Copies finish out of order: nothing is mapped until its own query says
// done, and tiles reach the writer in the order they were copied.
TEST_F(ReadbackRingTest, ASlotIsMappedOnlyOnceItsCopyIsDone) {
  LogCapture quiet;
  FakeDevice gpu;
  ReadbackRing ring;
  TileWriter writer(&RecordingSave);  // no thread: writes as it is given tiles
  for (int column = 0; column < 3; ++column) ASSERT_TRUE(ring.Issue(gpu.Seam(), Target(column)).Ok());
  EXPECT_FALSE(ring.HasFreeSlot());
  EXPECT_FALSE(ring.Issue(gpu.Seam(), Target(3)).Ok()) << "a fourth copy has no slot";
  EXPECT_EQ(gpu.copies, 3);

  EXPECT_EQ(ring.Collect(gpu.Seam(), writer), 0) << "no copy done yet";
  gpu.done[1] = true;
  EXPECT_EQ(ring.Collect(gpu.Seam(), writer), 0) << "the oldest is still copying";
  gpu.done[0] = true;
  EXPECT_EQ(ring.Collect(gpu.Seam(), writer), 2);
  EXPECT_EQ(ring.InFlight(), 1);
  gpu.done[2] = true;
  EXPECT_EQ(ring.Collect(gpu.Seam(), writer), 1);

  EXPECT_TRUE(gpu.mapsBeforeDone.empty());
  EXPECT_EQ(gpu.mapOrder, (std::vector<int>{0, 1, 2}));
  for (bool stillMapped : gpu.mapped) EXPECT_FALSE(stillMapped);
  ASSERT_EQ(g_saved.size(), 3u);
  for (int column = 0; column < 3; ++column) {
    EXPECT_EQ(g_saved[column].path, Target(column).path);
    EXPECT_EQ(g_saved[column].firstByte, column + 1) << "each tile has its own copy's pixels";
    EXPECT_EQ(g_saved[column].rowPitch, 4u) << "the writer's rows are packed";
  }
  ASSERT_EQ(s_told.size(), 3u);
  EXPECT_EQ(s_told[2].column, 2);
  EXPECT_EQ(s_told[2].result, 0u);
  EXPECT_TRUE(ring.Issue(gpu.Seam(), Target(3)).Ok());
}

// A failed copy keeps its slot free and tells nobody (the caller still holds
// the cell); a failed map tells the tile's target and frees the slot.
TEST_F(ReadbackRingTest, FailedCopyAndFailedMap) {
  LogCapture log;
  FakeDevice gpu;
  ReadbackRing ring;
  TileWriter writer(&RecordingSave);
  gpu.failCopy = true;
  EXPECT_FALSE(ring.Issue(gpu.Seam(), Target(0)).Ok());
  EXPECT_EQ(ring.InFlight(), 0);
  gpu.failCopy = false;
  ASSERT_TRUE(ring.Issue(gpu.Seam(), Target(1)).Ok());
  gpu.done[0] = true;
  gpu.mapResult = 0x887A0005;  // the device was removed
  EXPECT_EQ(ring.Collect(gpu.Seam(), writer), 1);
  EXPECT_EQ(ring.InFlight(), 0);
  EXPECT_TRUE(g_saved.empty());
  ASSERT_EQ(s_told.size(), 1u);
  EXPECT_EQ(s_told[0].column, 1);
  EXPECT_EQ(s_told[0].result, 0x887A0005u);
  EXPECT_NE(log.Text().find("Could not map the captured tile. Result 0x887A0005"), std::string::npos) << log.Text();
}

// The writer holds at most two tiles: while it is busy, a copied frame stays
// in its slot, unmapped, and reaches the writer once there is room.
TEST_F(ReadbackRingTest, ACopyWaitsInItsSlotWhileTheWriterIsFull) {
  UseThreads();
  g_hold = true;
  FakeDevice gpu;
  ReadbackRing ring;
  TileWriter writer(&RecordingSave);
  for (int column = 0; column < 3; ++column) ASSERT_TRUE(ring.Issue(gpu.Seam(), Target(column)).Ok());
  for (bool& done : gpu.done) done = true;
  EXPECT_EQ(ring.Collect(gpu.Seam(), writer), 2);
  EXPECT_EQ(writer.Queued(), TileWriter::kQueuedTiles);
  EXPECT_FALSE(writer.HasRoom());
  EXPECT_EQ(ring.Collect(gpu.Seam(), writer), 0);
  EXPECT_EQ(gpu.mapOrder.size(), 2u) << "the third slot is not mapped while the writer is full";
  g_hold = false;
  WaitForTold(2);
  EXPECT_EQ(ring.Collect(gpu.Seam(), writer), 1);
  WaitForTold(3);
  EXPECT_EQ(g_saved.size(), 3u);
}

// Push refuses a third tile while two are held; one being written counts.
TEST_F(TileWriterTest, HoldsAtMostTwoTiles) {
  UseThreads();
  g_hold = true;
  TileWriter writer(&RecordingSave);
  std::uint8_t pixels[16] = {7};
  const ImageView image{kFormatB8G8R8A8, 2, 2, 8, pixels};
  EXPECT_TRUE(writer.HasRoom());
  ASSERT_TRUE(writer.Push(Target(0), image));
  while (g_entered.load() == 0) std::this_thread::yield();  // the writer is inside the first save
  ASSERT_TRUE(writer.Push(Target(1), image));
  EXPECT_FALSE(writer.HasRoom());
  EXPECT_FALSE(writer.Push(Target(2), image));
  EXPECT_EQ(writer.Queued(), 2);
  g_hold = false;
  WaitForTold(2);
  ASSERT_TRUE(writer.Push(Target(2), image));
  WaitForTold(3);
  ASSERT_EQ(g_saved.size(), 3u);
  EXPECT_EQ(g_saved[1].path, Target(1).path);
}

// A write that fails in the middle of the queue is told to its own target
// with its cause; the tiles around it are written all the same, in order.
TEST_F(TileWriterTest, AFailedWriteMidQueueIsToldToItsTile) {
  UseThreads();
  g_failPath = Target(1).path;
  TileWriter writer(&RecordingSave);
  PushTwoHeld(writer);
  WaitForTold(2);
  std::uint8_t pixels[16] = {};
  ASSERT_TRUE(writer.Push(Target(2), {kFormatB8G8R8A8, 2, 2, 8, pixels}));
  WaitForTold(3);
  ASSERT_EQ(s_told.size(), 3u);
  const std::uint32_t expected[] = {0, kDiskFull, 0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s_told[i].column, i);
    EXPECT_EQ(s_told[i].result, expected[i]);
  }
}

// The writer ends with the queue: tiles still queued when it goes are
// written before its thread ends.
TEST_F(TileWriterTest, WritesWhatIsQueuedBeforeItEnds) {
  UseThreads();
  {
    TileWriter writer(&RecordingSave);
    PushTwoHeld(writer);
  }
  EXPECT_EQ(s_toldCount.load(), 2);
}

using TileHandOverTest = TileReadbackTest;

// The render thread copies, collects and hands tiles over while the writer
// thread writes them; the worker counts the results. Each tile arrives once,
// with the pixels of its own copy.
TEST_F(TileHandOverTest, EveryTileReachesTheWriterOnceWithItsPixels) {
  UseThreads();
  constexpr int kTiles = 300;
  std::atomic<int> wrongPixels{0};
  static std::atomic<int>* s_wrong;
  s_wrong = &wrongPixels;
  TileWriter writer([](const ImageView& image, const std::string& path) -> Result {
    // The path's number is the copy's: its pixels must say the same.
    const int column = std::stoi(path.substr(path.rfind('_') + 1));
    if (image.pixels[0] != static_cast<std::uint8_t>(column + 1) ||
        image.pixels[image.rowPitch * (image.height - 1)] != image.pixels[0]) {
      s_wrong->fetch_add(1);
    }
    return Result{};
  });
  std::thread render([&] {
    FakeDevice gpu;
    ReadbackRing ring;
    int issued = 0;
    for (int present = 0; issued < kTiles || ring.InFlight() > 0; ++present) {
      // The GPU finishes a copy a few Presents after it was issued.
      if (present % 3 == 0) {
        for (bool& done : gpu.done) done = true;
      }
      ring.Collect(gpu.Seam(), writer);
      if (issued < kTiles && ring.Issue(gpu.Seam(), Target(issued)).Ok()) ++issued;
    }
  });
  WaitForTold(kTiles);
  render.join();
  EXPECT_EQ(wrongPixels.load(), 0);
  ASSERT_EQ(s_told.size(), static_cast<std::size_t>(kTiles));
  for (int i = 0; i < kTiles; ++i) EXPECT_EQ(s_told[i].column, i);
}

}  // namespace
