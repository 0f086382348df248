/*
 * Drives SlotRing, a fixed ring of GPU copy slots, through scripted sequences that issue copies,
 * finish them and collect them. FakeGpu marks each slot's pixels with the payload last copied into
 * it, so every arrival can be checked against its own slot. It also records maps made before a
 * copy finished and slots left mapped. After every step the test compares the ring's InFlight and
 * HasFreeSlot with its own count of copies taken minus copies collected.
 */
#include "readback/slot_ring.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "texture/gpu_result.h"

namespace {

constexpr std::uint32_t kB8G8R8A8 = 87;

// A GPU whose copies finish only when the test says so. Each slot's
// "texture" is one pixel whose bytes hold the payload copied into it last.
// Mapping a slot whose copy is not done is recorded as a fault.
struct FakeGpu {
  static constexpr int kSlots = 3;
  int issuing = 0;            // the payload of the copy being issued
  // kDone steps look up here the slot a payload's copy went to.
  std::map<int, int> slotOf;  // payload -> the slot its copy went to
  bool done[kSlots] = {};
  bool mapped[kSlots] = {};
  std::uint8_t pixels[kSlots][4] = {};
  bool failCopy = false;
  std::map<int, std::uint32_t> mapFailures;  // payload -> the map's failure code
  int mapsBeforeDone = 0;

  ReadbackDevice Seam() {
    ReadbackDevice device;
    device.context = this;
    device.copy = [](void* context, int slot) {
      FakeGpu& self = *static_cast<FakeGpu*>(context);
      if (self.failCopy) return GpuFailure(0x887A0006, "copying the frame");
      self.slotOf[self.issuing] = slot;
      // All four bytes get the payload cut to one byte, so payloads must stay below 256 to be told
      // apart.
      for (std::uint8_t& byte : self.pixels[slot]) byte = static_cast<std::uint8_t>(self.issuing);
      self.done[slot] = false;
      return Result{};
    };
    device.copyDone = [](void* context, int slot) { return static_cast<FakeGpu*>(context)->done[slot]; };
    device.map = [](void* context, int slot, ImageView* view) {
      FakeGpu& self = *static_cast<FakeGpu*>(context);
      if (!self.done[slot]) ++self.mapsBeforeDone;
      // A failure is looked up by the slot's first byte, which holds the payload copied into it
      // last.
      const auto failure = self.mapFailures.find(self.pixels[slot][0]);
      if (failure != self.mapFailures.end()) return GpuFailure(failure->second, "mapping the staging texture");
      // This flag is set only when a map succeeds and cleared by unmap, so the final check finds
      // any slot the ring left mapped.
      self.mapped[slot] = true;
      *view = {kB8G8R8A8, 1, 1, 4, self.pixels[slot]};
      return Result{};
    };
    device.unmap = [](void* context, int slot) { static_cast<FakeGpu*>(context)->mapped[slot] = false; };
    return device;
  }
};

// One step of a sequence: issue a copy of a payload (and whether the ring
// takes it), say a payload's copy is done, or collect with room for so many
// and see what arrives ("<payload>", or "<payload> lost" when its map failed).
struct Step {
  enum Kind { kIssue, kIssueFailing, kDone, kFailMap, kCollect } kind;
  // For kCollect, -1 never reaches 0 because room is lowered only while positive, so that
  // collection has no limit.
  int value;  // the payload; for kCollect, the room (-1: any)
  // Read only by issue steps: whether Issue is expected to succeed.
  bool taken = true;
  std::vector<std::string> arrives = {};
};

TEST(SlotRingTest, CopiesAreCollectedInTheOrderIssuedOnceDone) {
  using S = Step;
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // In the third case, payload 3 reuses the slot freed by 1 but still waits for 2, which was
  // issued earlier and finishes last. In the fifth case, the failing copy of 2 takes no slot, so 1
  // and 3 arrive together.
  const Case cases[] = {
      {"copies finishing out of order wait for the oldest",
       {{S::kIssue, 1},
        {S::kIssue, 2},
        {S::kIssue, 3},
        {S::kDone, 3},
        {S::kCollect, -1, true, {}},
        {S::kDone, 1},
        {S::kCollect, -1, true, {"1"}},
        {S::kDone, 2},
        {S::kCollect, -1, true, {"2", "3"}}}},
      {"a full ring takes no copy until one is collected",
       {{S::kIssue, 1},
        {S::kIssue, 2},
        {S::kIssue, 3},
        {S::kIssue, 4, false},
        {S::kDone, 1},
        {S::kCollect, -1, true, {"1"}},
        {S::kIssue, 4},
        {S::kDone, 2},
        {S::kDone, 3},
        {S::kDone, 4},
        {S::kCollect, -1, true, {"2", "3", "4"}}}},
      {"a slot used again keeps its copy's place in the order, not its index",
       {{S::kIssue, 1},
        {S::kIssue, 2},
        {S::kDone, 1},
        {S::kCollect, -1, true, {"1"}},
        {S::kIssue, 3},
        {S::kIssue, 4},
        {S::kDone, 4},
        {S::kDone, 3},
        {S::kCollect, -1, true, {}},
        {S::kDone, 2},
        {S::kCollect, -1, true, {"2", "3", "4"}}}},
      {"collection stops when there is no room",
       {{S::kIssue, 1},
        {S::kIssue, 2},
        {S::kIssue, 3},
        {S::kDone, 1},
        {S::kDone, 2},
        {S::kDone, 3},
        {S::kCollect, 1, true, {"1"}},
        {S::kCollect, 0, true, {}},
        {S::kCollect, -1, true, {"2", "3"}}}},
      {"a failed copy keeps nothing",
       {{S::kIssue, 1},
        {S::kIssueFailing, 2, false},
        {S::kIssue, 3},
        {S::kDone, 1},
        {S::kDone, 3},
        {S::kCollect, -1, true, {"1", "3"}}}},
      {"a slot that cannot be mapped arrives lost and is free again",
       {{S::kIssue, 1},
        {S::kIssue, 2},
        {S::kFailMap, 1},
        {S::kDone, 1},
        {S::kDone, 2},
        {S::kCollect, -1, true, {"1 lost", "2"}},
        {S::kIssue, 3},
        {S::kIssue, 4},
        {S::kIssue, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh fake and ring, so no state carries from one sequence to the next.
    FakeGpu gpu;
    SlotRing<int, FakeGpu::kSlots> ring;
    int inFlight = 0;
    for (std::size_t index = 0; index < c.steps.size(); ++index) {
      const Step& step = c.steps[index];
      SCOPED_TRACE("step " + std::to_string(index));
      switch (step.kind) {
        case Step::kIssue:
        case Step::kIssueFailing: {
          gpu.issuing = step.value;
          gpu.failCopy = step.kind == Step::kIssueFailing;
          const Result issued = ring.Issue(gpu.Seam(), step.value);
          EXPECT_EQ(issued.Ok(), step.taken);
          // Why not: the copy's own failure, or no free slot.
          if (!step.taken) {
            // kNoFreeSlot is the ring's own code for a full ring, kept apart from the fake's copy
            // failure.
            EXPECT_EQ(issued.Code(), step.kind == Step::kIssueFailing ? 0x887A0006u : kNoFreeSlot) << issued.Text();
          }
          inFlight += step.taken ? 1 : 0;
          break;
        }
        case Step::kDone:
          gpu.done[gpu.slotOf.at(step.value)] = true;
          break;
        case Step::kFailMap:
          gpu.mapFailures[step.value] = 0x887A0005;  // the device was removed
          break;
        case Step::kCollect: {
          std::vector<std::string> arrived;
          int room = step.value;
          // The first callback keeps collection going while room is left. The second gets each
          // payload with its view, or with a null view and the map's failure.
          const int collected = ring.Collect(
              gpu.Seam(), [&] { return room != 0; },
              [&](const int& payload, const ImageView* view, const Result& result) {
                if (room > 0) --room;
                if (view == nullptr) {
                  EXPECT_EQ(result.Code(), 0x887A0005u);
                  // For this code, Cause reports device removal, not the text the fake passed to
                  // GpuFailure.
                  EXPECT_EQ(result.Cause(), "the device was removed");
                  arrived.push_back(std::to_string(payload) + " lost");
                  return;
                }
                EXPECT_EQ(view->pixels[0], payload) << "the slot's own pixels";
                // The slot is still mapped while its payload is handed over. The final check shows
                // the ring unmaps it afterwards.
                EXPECT_TRUE(gpu.mapped[gpu.slotOf.at(payload)]) << "handed over while mapped";
                arrived.push_back(std::to_string(payload));
              });
          EXPECT_EQ(arrived, step.arrives);
          // The returned count includes lost frames, since they free their slots too.
          EXPECT_EQ(collected, static_cast<int>(step.arrives.size()));
          inFlight -= collected;
          break;
        }
      }
      EXPECT_EQ(ring.InFlight(), inFlight);
      // The ring is full exactly when all three slots hold copies not yet collected.
      EXPECT_EQ(ring.HasFreeSlot(), inFlight < FakeGpu::kSlots);
    }
    // Across the whole case, no slot was mapped before its copy was done, and none was left
    // mapped.
    EXPECT_EQ(gpu.mapsBeforeDone, 0);
    for (bool stillMapped : gpu.mapped) EXPECT_FALSE(stillMapped);
  }
}

}  // namespace
