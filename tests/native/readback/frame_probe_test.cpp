/*
 * Tests how frames are compared, how sampled rows spread over a frame, and how FrameProbe samples
 * frames into GPU copies and later collects them. FakeSampler stands in for the device through a
 * ReadbackDevice whose callbacks reach it through a context pointer. Each test decides when copies
 * finish by setting their done flags. The local Collect gathers what a SampledFrameSink is told,
 * one Arrived per frame, so a whole sequence of arrivals is checked with one EXPECT_EQ.
 */
#include "readback/frame_probe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "support/log_capture.h"
#include "texture/gpu_result.h"

namespace {

constexpr std::uint32_t kB8G8R8A8 = 87;
constexpr std::uint32_t kR16G16B16A16Float = 10;

// 400 pixels (two lines of 200): two of them may differ beyond the tolerance.
FrameLines Grey(std::uint32_t format = kB8G8R8A8, std::uint32_t width = 200) {
  // Any format but B8G8R8A8 gets eight bytes per pixel. The default gives 200 x 2 x 4 = 1600
  // bytes, all set to 100.
  const std::uint32_t bytes = format == kB8G8R8A8 ? 4 : 8;
  FrameLines lines;
  lines.format = format;
  lines.width = width;
  lines.height = 2;
  lines.pixels.assign(static_cast<std::size_t>(width) * 2 * bytes, 100);
  return lines;
}

// Adds `by` to byte `channel` of the first `count` pixels.
FrameLines Changed(FrameLines lines, int count, int channel, int by) {
  // Bytes per pixel are worked back from the buffer size: 1600 / (200 x 2) = 4 for the default,
  // and 8 for the float format. `count` must not exceed width x height, and `channel` must be
  // below the bytes per pixel.
  const std::size_t bytes = lines.pixels.size() / (static_cast<std::size_t>(lines.width) * lines.height);
  for (int pixel = 0; pixel < count; ++pixel) lines.pixels[pixel * bytes + channel] += by;
  return lines;
}

TEST(FrameProbeTest, FramesAreAlikeWithinTheToleranceOnly) {
  struct Case {
    const char* what;
    FrameLines a, b;
    bool alike;
  };
  // The cases place the limit at 2 per colour channel. Every pixel may be off by 2. Only two of
  // the 400 pixels may be off by 3: three such pixels fail, and so do all of them. Changing only
  // the alpha byte, even by 90, keeps frames alike.
  const Case cases[] = {
      {"the same", Grey(), Grey(), true},
      {"every colour off by the tolerance", Grey(), Changed(Changed(Changed(Grey(), 400, 0, 2), 400, 1, 2), 400, 2, 2),
       true},
      {"two pixels beyond it", Grey(), Changed(Grey(), 2, 1, 3), true},
      {"three pixels beyond it", Grey(), Changed(Grey(), 3, 1, 3), false},
      {"refined detail: every pixel beyond it", Grey(), Changed(Grey(), 400, 0, 3), false},
      {"alpha is not a colour", Grey(), Changed(Grey(), 400, 3, 90), true},
      {"another format is compared byte for byte", Grey(kR16G16B16A16Float), Changed(Grey(kR16G16B16A16Float), 3, 6, 1),
       false},
      {"another shape", Grey(), Grey(kB8G8R8A8, 100), false},
      {"nothing sampled", FrameLines{}, FrameLines{}, false},
  };
  for (const Case& c : cases) {
    // Names the case in any failure, since all cases share one EXPECT_EQ.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FramesAlike(c.a, c.b), c.alike);
  }
}

TEST(FrameProbeTest, LinesSpreadEvenlyAwayFromTheEdges) {
  // The expected rows fit the middles of 16 equal bands: 1080 / 16 = 67.5. Band 0 centres at 33.75
  // and band 15 at 1046.25, truncated to 33 and 1046.
  EXPECT_EQ(StillLines::Count(1080), 16u);
  EXPECT_EQ(StillLines::Row(1080, 0), 33u);
  EXPECT_EQ(StillLines::Row(1080, 15), 1046u);
  EXPECT_EQ(StillLines::Count(8), 8u) << "a square lower than the lines: each row once";
  for (std::uint32_t line = 0; line < 8; ++line) EXPECT_EQ(StillLines::Row(8, line), line);
  // A zero height gives no lines at all.
  EXPECT_EQ(StillLines::Count(0), 0u);
}

// The rows each sample holds: the fake GPU's frames are two rows high.
const std::vector<std::uint32_t> kRows = {10, 20};

// A GPU whose copies finish only when the test says so; each copy takes the
// frame the test shows now. Mapping a slot whose copy is not done is
// recorded as a fault.
struct FakeSampler {
  static constexpr std::uint32_t kWidth = 200;
  // The frame each copy takes: 200 x 2 pixels at 4 bytes, all 50, which matches the view that map
  // hands out.
  std::vector<std::uint8_t> shown = std::vector<std::uint8_t>(kWidth * 2 * 4, 50);
  std::vector<std::uint8_t> slots[FrameProbe::kSlots];
  // Each copy clears its flag and only the test sets it, so copyDone reports a slot ready only
  // after the test says so.
  bool done[FrameProbe::kSlots] = {};
  bool failCopy = false;
  std::uint32_t mapResult = 0;  // the map fails with this code when not 0
  // Counts maps of slots whose copy was not yet done; the tests expect it to stay 0.
  int mapsBeforeDone = 0;

  // The device keeps `this` as its context, and the captureless lambdas reach the sampler back
  // through it, so the sampler must outlive any use of the device.
  ReadbackDevice Seam() {
    ReadbackDevice device;
    device.context = this;
    device.copy = [](void* context, int slot) {
      FakeSampler& self = *static_cast<FakeSampler*>(context);
      if (self.failCopy) return GpuFailure(0x887A0005, "copying the frame");
      // The copy takes the frame shown at that moment, so changing `shown` later leaves frames
      // already sampled as they were.
      self.slots[slot] = self.shown;
      self.done[slot] = false;
      return Result{};
    };
    device.copyDone = [](void* context, int slot) { return static_cast<FakeSampler*>(context)->done[slot]; };
    device.map = [](void* context, int slot, ImageView* view) {
      FakeSampler& self = *static_cast<FakeSampler*>(context);
      if (!self.done[slot]) ++self.mapsBeforeDone;
      // The too-early map is counted before this check, so it is recorded even when the map fails.
      if (self.mapResult != 0) return GpuFailure(self.mapResult, "mapping the staging texture");
      *view = {kB8G8R8A8, kWidth, 2, kWidth * 4, self.slots[slot].data()};
      return Result{};
    };
    device.unmap = [](void*, int) {};
    return device;
  }
  void FinishAll() {
    for (bool& slot : done) slot = true;
  }
};

// What came back from one Collect: each frame's number and its first byte,
// -1 for a frame lost.
struct Arrived {
  std::uint64_t present;
  int firstByte;
  // Defaulted equality lets whole vectors of arrivals be compared in EXPECT_EQ.
  bool operator==(const Arrived&) const = default;
};

// Runs one Collect with a sink that records each frame as it arrives. A lost frame is recognised
// by its null lines pointer.
std::vector<Arrived> Collect(FrameProbe& probe, FakeSampler& gpu) {
  struct Sink : SampledFrameSink {
    std::vector<Arrived> arrived;
    void FrameArrived(std::uint64_t present, const FrameLines* lines) override {
      arrived.push_back({present, lines != nullptr ? lines->pixels.at(0) : -1});
    }
  } sink;
  probe.Collect(gpu.Seam(), sink);
  return sink.arrived;
}

TEST(FrameProbeTest, FramesArriveInOrderOnceTheirCopiesAreDone) {
  FrameProbe probe;
  FakeSampler gpu;
  ASSERT_TRUE(probe.Sample(gpu.Seam(), 1, kRows).Ok());
  ASSERT_TRUE(probe.Sample(gpu.Seam(), 2, kRows).Ok());
  gpu.shown.assign(gpu.shown.size(), 90);  // frame 3 differs
  ASSERT_TRUE(probe.Sample(gpu.Seam(), 3, kRows).Ok());
  EXPECT_TRUE(Collect(probe, gpu).empty()) << "no copy done";
  // The test's own message places frame 2 in slot 1. That copy finishes, but it is not the oldest,
  // so nothing can be handed on yet.
  gpu.done[1] = true;
  EXPECT_TRUE(Collect(probe, gpu).empty()) << "frame 1 is still copying: frame 2 waits for it";
  EXPECT_EQ(probe.InFlight(), 3);
  gpu.FinishAll();
  // Frame 3's first byte is 90 because its copy was taken after `shown` changed.
  EXPECT_EQ(Collect(probe, gpu), (std::vector<Arrived>{{1, 50}, {2, 50}, {3, 90}}));
  EXPECT_EQ(gpu.mapsBeforeDone, 0);
  EXPECT_EQ(probe.InFlight(), 0);
}

TEST(FrameProbeTest, AFullRingOrAFailedCopySamplesNothing) {
  FrameProbe probe;
  FakeSampler gpu;
  for (int frame = 1; frame <= FrameProbe::kSlots; ++frame) ASSERT_TRUE(probe.Sample(gpu.Seam(), frame, kRows).Ok());
  EXPECT_FALSE(probe.HasFreeSlot());
  // With every slot taken, Sample refuses the next frame instead of waiting for a slot.
  EXPECT_FALSE(probe.Sample(gpu.Seam(), FrameProbe::kSlots + 1, kRows).Ok());
  gpu.FinishAll();
  EXPECT_EQ(Collect(probe, gpu).size(), static_cast<std::size_t>(FrameProbe::kSlots));
  // Every slot was just collected, so this failure can only come from the copy itself.
  gpu.failCopy = true;
  EXPECT_FALSE(probe.Sample(gpu.Seam(), 20, kRows).Ok());
  EXPECT_EQ(probe.InFlight(), 0) << "a failed copy holds no slot";
}

TEST(FrameProbeTest, AFrameThatCannotBeMappedArrivesLostAndIsSaidOnce) {
  LogCapture log;
  FrameProbe probe;
  FakeSampler gpu;
  for (int frame = 1; frame <= 3; ++frame) ASSERT_TRUE(probe.Sample(gpu.Seam(), frame, kRows).Ok());
  gpu.FinishAll();
  gpu.mapResult = 0x887A0005;  // the device was removed
  // All three frames reach the sink with null lines, and each still frees its slot.
  EXPECT_EQ(Collect(probe, gpu), (std::vector<Arrived>{{1, -1}, {2, -1}, {3, -1}}));
  EXPECT_EQ(probe.InFlight(), 0);
  gpu.mapResult = 0;
  ASSERT_TRUE(probe.Sample(gpu.Seam(), 4, kRows).Ok());
  gpu.FinishAll();
  EXPECT_EQ(Collect(probe, gpu), (std::vector<Arrived>{{4, 50}}));
  int told = 0;
  // Three maps failed, yet the log names the failure only once.
  for (const std::string& line : log.Lines()) told += line.find("Could not map a frame sample") != std::string::npos;
  EXPECT_EQ(told, 1);
}

// Each frame comes back with the rows it holds; a copy that holds other
// rows than listed is no sample.
TEST(FrameProbeTest, TheRowsSampledComeBackWithTheirFrame) {
  struct Sink : SampledFrameSink {
    std::vector<std::vector<std::uint32_t>> rows;
    void FrameArrived(std::uint64_t, const FrameLines* lines) override {
      rows.push_back(lines != nullptr ? lines->rows : std::vector<std::uint32_t>{});
    }
  } sink;
  FrameProbe probe;
  FakeSampler gpu;
  ASSERT_TRUE(probe.Sample(gpu.Seam(), 1, {3, 7}).Ok());
  // The fake's copies hold two rows, so frame 2's list of three rows does not match its copy, and
  // the frame arrives with null lines.
  ASSERT_TRUE(probe.Sample(gpu.Seam(), 2, {3, 7, 9}).Ok());
  gpu.FinishAll();
  probe.Collect(gpu.Seam(), sink);
  EXPECT_EQ(sink.rows, (std::vector<std::vector<std::uint32_t>>{{3, 7}, {}}));
}

}  // namespace
