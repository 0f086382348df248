/*
 * The render thread's work on each Present. TileCapture first drains finished GPU copies and
 * sampled frames from its readback, then asks the shared CellHandOver what this Present is for. A
 * level change, Cancel, a shown pose or an unproven one ends the cell's hand-over at once.
 * Otherwise the back buffer is fetched only when samples are wanted or the cell is ready for its
 * tile. CopyTileFrame issues the tile copy and always ends with CaptureFinished.
 */
#include "generation/tile_capture_win.h"

#include <windows.h>

#include "base/log.h"
#include "game/game_build.h"
#include "generation/capture_pace.h"
#include "generation/generation_request.h"
#include "generation/tile_save_win.h"

namespace {

// Milliseconds from the performance counter, the clock TakePresent is given to time the cell with.
double NowMilliseconds() {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// A failed outcome carrying the result that explains it; every other field keeps CaptureOutcome's
// defaults.
CaptureOutcome Failed(const Result& result) {
  CaptureOutcome outcome;
  outcome.status = CaptureStatus::kFailed;
  outcome.result = result;
  return outcome;
}

// The sampled frames' way back to the cell's fence.
class FenceFrameSink : public SampledFrameSink {
 public:
  explicit FenceFrameSink(CellHandOver& capture) : m_capture(capture) {}
  void FrameArrived(std::uint64_t present, const FrameLines* lines) override { m_capture.FrameArrived(present, lines); }

 private:
  CellHandOver& m_capture;
};

}  // namespace

TileCapture::TileCapture(GenerationRequest& request, bool (*levelUnchanged)(const CellHandOver&),
                         TileWriter::SaveFunction save)
    : m_request(request), m_levelUnchanged(levelUnchanged), m_readback(save) {}

// With no renderer the pointer overload still runs with nulls, so finished copies are still
// collected and the hand-over still counts this Present.
void TileCapture::OnPresent(std::uint32_t takenPose) {
  const game::Address renderer = game::Renderer();
  if (renderer == 0) {
    OnPresent(nullptr, nullptr, nullptr, takenPose);
    return;
  }
  OnPresent(static_cast<IDXGISwapChain*>(game::ToPointer(game::SwapChain(renderer))),
            static_cast<ID3D11Device*>(game::ToPointer(game::Device(renderer))),
            static_cast<ID3D11DeviceContext*>(game::ToPointer(game::DeviceContext(renderer))), takenPose);
}

void TileCapture::OnPresent(IDXGISwapChain* swapChain, ID3D11Device* device, ID3D11DeviceContext* context,
                            std::uint32_t takenPose) {
  CellHandOver& capture = m_request.Capture();
  // Collecting before TakePresent lets a slot freed by a finished copy count in TileSlotFree on
  // this same Present.
  m_readback.CollectTiles(context);
  FenceFrameSink sink(capture);
  m_readback.CollectSampledFrames(context, sink);
  const PresentStep step =
      capture.TakePresent(NowMilliseconds(), takenPose, m_levelUnchanged, m_readback.TileSlotFree());
  // These four steps end the cell without a copy; kShown and kNotProven then fall through so the
  // frame can still be sampled.
  if (step == PresentStep::kLevelChanged || step == PresentStep::kCancelled || step == PresentStep::kShown ||
      step == PresentStep::kNotProven) {
    CaptureOutcome outcome;
    outcome.status = step == PresentStep::kLevelChanged ? CaptureStatus::kLevelChanged
                     : step == PresentStep::kCancelled  ? CaptureStatus::kCancelled
                     : step == PresentStep::kShown      ? CaptureStatus::kShown
                                                        : CaptureStatus::kNotProven;
    capture.CaptureFinished(outcome);
    // The frame is still sampled: the next pose is told apart from it.
    if (step == PresentStep::kLevelChanged || step == PresentStep::kCancelled) return;
  }
  const bool sampling = capture.WantsSamples();
  // Neither sampling nor a tile due: the back buffer is not fetched at all.
  if (!sampling && step != PresentStep::kCapture) return;
  BackBufferFrame frame;
  const Result taken = TakeBackBuffer(swapChain, device, context, &frame);
  // Every frame of a running request, the tile's too: the next cell's
  // change is seen against it.
  const std::uint64_t present = capture.Presents();
  // A frame that could not be taken is not sampled, but a kCapture step still reaches
  // CopyTileFrame so the failure ends the cell.
  if (sampling && taken.Ok()) m_readback.SampleFrame(frame, present, capture.RowsToSample(frame.description.Height));
  if (step == PresentStep::kCapture) CopyTileFrame(frame, taken);
}

void TileCapture::CopyTileFrame(const BackBufferFrame& frame, const Result& taken) {
  CellHandOver& capture = m_request.Capture();
  CaptureOutcome outcome;
  // A zero side skips the size check. With side 1080, a 1920x1080 buffer passes, while 1920x1200
  // and 1000x1080 give kWrongSize.
  const std::uint32_t side = capture.Level().tileSide;
  if (!taken.Ok()) {
    LogError("Could not get backbuffer for screen capture. %s", taken.Text().c_str());
    outcome = Failed(taken);
  } else if (side != 0 && (frame.description.Height != side || frame.description.Width < side)) {
    // A back buffer that no longer fits the level's tiles gives no tile:
    // the run waits for one that does.
    outcome.status = CaptureStatus::kWrongSize;
    outcome.width = frame.description.Width;
    outcome.height = frame.description.Height;
  } else {
    const Result copied = m_readback.CopyTile(frame, capture.TargetForCell(m_request.Writes()));
    if (copied.Ok()) {
      // kCopied means only that the copy was issued; the write's own result arrives later through
      // the writer thread.
      outcome.status = CaptureStatus::kCopied;
    } else {
      outcome = Failed(copied);
    }
  }
  // Last access to what the run shares: the run may move on from here.
  capture.CaptureFinished(outcome);
}
