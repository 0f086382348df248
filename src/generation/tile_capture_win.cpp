#include "generation/tile_capture_win.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "base/log.h"
#include "capture_files/capture_files.h"
#include "game/game_host.h"
#include "generation/capture_pace.h"
#include "generation/generation_request.h"
#include "generation/tile_capture.h"
#include "generation/write_failure.h"
#include "readback/frame_probe.h"
#include "readback/readback_ring.h"
#include "readback/tile_writer.h"
#include "texture/com_ref_win.h"
#include "texture/dxgi_format.h"
#include "texture/image.h"
#include "texture/tga_file_win.h"

namespace {

// The path on the log's stream, uncoloured, as the console shows it.
void PrintPath(const std::string& path) {
  std::FILE* stream = g_logSink.stream != nullptr ? g_logSink.stream : stdout;
  std::fputs(path.c_str(), stream);
  std::fputs("\n", stream);
  std::fflush(stream);
}

// The writer thread's save.
TextureResult SaveTile(const ImageView& image, const std::string& path) {
  PrintPath(path);
  const TextureResult result = SaveToTgaFile(image, path);
  // A failure that stops the run is told once, by the run.
  if (result != kTextureOk && !IsFatalWriteError(SystemErrorOf(result))) {
    LogError("Could not save to file. Result 0x%X", static_cast<unsigned>(result));
  }
  return result;
}

// A staging texture (of a tile, or of a frame's lines) and the query that
// says when the copy into it is done; both made again when the device, size
// or format changes.
class StagingSlot {
 public:
  HRESULT Prepare(ID3D11Device* device, UINT width, UINT height, DXGI_FORMAT format) {
    if (m_staging && m_device == device && m_width == width && m_height == height && m_format == format) return S_OK;
    Release();
    D3D11_TEXTURE2D_DESC description{};
    description.Width = width;
    description.Height = height;
    description.MipLevels = 1;
    description.ArraySize = 1;
    description.Format = format;
    description.SampleDesc = {1, 0};
    description.Usage = D3D11_USAGE_STAGING;
    description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    HRESULT result = device->CreateTexture2D(&description, nullptr, m_staging.Out());
    if (FAILED(result)) return result;
    D3D11_QUERY_DESC query{D3D11_QUERY_EVENT, 0};
    result = device->CreateQuery(&query, m_copied.Out());
    if (FAILED(result)) {
      m_staging.Reset();
      return result;
    }
    m_device = device;
    m_width = width;
    m_height = height;
    m_format = format;
    return S_OK;
  }
  ID3D11Texture2D* Texture() const { return m_staging.Get(); }
  // Ends the slot's query after the copies just issued, and lets the GPU
  // start on them, so the query is done by the time a later Present looks
  // without flushing.
  void EndCopy(ID3D11DeviceContext* context) {
    context->End(m_copied.Get());
    context->Flush();
  }
  bool CopyDone(ID3D11DeviceContext* context) const {
    BOOL done = FALSE;
    const HRESULT result = context->GetData(m_copied.Get(), &done, sizeof done, D3D11_ASYNC_GETDATA_DONOTFLUSH);
    // A failed query (a lost device) is let through, for Map to report.
    if (FAILED(result)) return true;
    return result == S_OK && done != FALSE;
  }
  TextureResult Map(ID3D11DeviceContext* context, ImageView* view) const {
    D3D11_MAPPED_SUBRESOURCE mapped;
    const HRESULT result = context->Map(m_staging.Get(), 0, D3D11_MAP_READ, 0, &mapped);
    if (FAILED(result)) return static_cast<TextureResult>(result);
    *view = {static_cast<std::uint32_t>(m_format), m_width, m_height, mapped.RowPitch,
             static_cast<const std::uint8_t*>(mapped.pData)};
    return kTextureOk;
  }
  void Unmap(ID3D11DeviceContext* context) const { context->Unmap(m_staging.Get(), 0); }
  void Release() {
    m_staging.Reset();
    m_copied.Reset();
    m_device = nullptr;
  }

 private:
  ComRef<ID3D11Texture2D> m_staging;
  ComRef<ID3D11Query> m_copied;
  ID3D11Device* m_device = nullptr;  // the one that made them; not counted
  UINT m_width = 0;
  UINT m_height = 0;
  DXGI_FORMAT m_format = DXGI_FORMAT_UNKNOWN;
};

// The Direct3D side of the ring, on the render thread: the slots, and the
// frame being copied now.
struct D3DReadback {
  StagingSlot slots[ReadbackRing::kSlots];
  ComRef<ID3D11Texture2D> resolved;  // a multisampled back buffer, resolved
  ID3D11Device* device = nullptr;
  ID3D11DeviceContext* context = nullptr;
  // The copy of this Present: its source and the square taken from it.
  ID3D11Texture2D* source = nullptr;
  D3D11_BOX box{};
  DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
  HRESULT failure = S_OK;

  // Copies this frame's square into the slot.
  bool Copy(int index) {
    StagingSlot& slot = slots[index];
    const UINT side = box.right - box.left;
    failure = slot.Prepare(device, side, side, format);
    if (FAILED(failure)) return false;
    context->CopySubresourceRegion(slot.Texture(), 0, 0, 0, 0, source, 0, &box);
    slot.EndCopy(context);
    return true;
  }
};

// The Direct3D side of the stillness probe, on the render thread.
struct D3DSampler {
  StagingSlot slots[FrameProbe::kSlots];
  ID3D11Device* device = nullptr;
  ID3D11DeviceContext* context = nullptr;
  // The frame being sampled now: its source and the square's corner and side.
  ID3D11Texture2D* source = nullptr;
  UINT left = 0;
  UINT top = 0;
  UINT side = 0;
  DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
  HRESULT failure = S_OK;
  bool failureTold = false;

  // Copies this frame's lines into the slot, one row each.
  bool Copy(int index) {
    StagingSlot& slot = slots[index];
    const UINT lines = StillLines::Count(side);
    failure = slot.Prepare(device, side, lines, format);
    if (FAILED(failure)) return false;
    for (UINT line = 0; line < lines; ++line) {
      const UINT row = top + StillLines::Row(side, line);
      const D3D11_BOX box{left, row, 0, left + side, row + 1, 1};
      context->CopySubresourceRegion(slot.Texture(), 0, 0, line, 0, source, 0, &box);
    }
    slot.EndCopy(context);
    return true;
  }
};

// Never freed, like the application: the game may still present while the
// process ends.
struct TileCaptureState {
  D3DReadback readback;
  ReadbackRing ring;
  TileWriter writer{&SaveTile};
  D3DSampler sampler;
  FrameProbe probe;
};

TileCaptureState& State() {
  static TileCaptureState* state = new TileCaptureState();
  return *state;
}

// The ring's GPU side for the slots of one Direct3D side (the tiles', or
// the stillness probe's lines): Copy is that side's own.
template <class Side>
ReadbackDevice DeviceOf(Side& side) {
  ReadbackDevice device;
  device.context = &side;
  device.copy = [](void* context, int index) { return static_cast<Side*>(context)->Copy(index); };
  device.copyDone = [](void* context, int index) {
    const Side& self = *static_cast<Side*>(context);
    return self.slots[index].CopyDone(self.context);
  };
  device.map = [](void* context, int index, ImageView* view) {
    const Side& self = *static_cast<Side*>(context);
    return self.slots[index].Map(self.context, view);
  };
  device.unmap = [](void* context, int index) {
    const Side& self = *static_cast<Side*>(context);
    self.slots[index].Unmap(self.context);
  };
  return device;
}

CaptureOutcome Failed(std::uint32_t result) {
  CaptureOutcome outcome;
  outcome.status = CaptureStatus::kFailed;
  outcome.result = result;
  return outcome;
}

// A multisampled back buffer resolved to one sample per pixel (the staging
// textures take no other), in a texture kept for the next frame; null, with
// the result, when that texture could not be made.
ID3D11Texture2D* SingleSampled(D3DReadback& readback, ID3D11Texture2D* backBuffer,
                               const D3D11_TEXTURE2D_DESC& description, ID3D11Device* device,
                               ID3D11DeviceContext* context, HRESULT* result) {
  D3D11_TEXTURE2D_DESC resolvedDescription{};
  if (readback.resolved) readback.resolved->GetDesc(&resolvedDescription);
  ComRef<ID3D11Device> owner;
  if (readback.resolved) readback.resolved->GetDevice(owner.Out());
  if (!readback.resolved || owner.Get() != device || resolvedDescription.Width != description.Width ||
      resolvedDescription.Height != description.Height || resolvedDescription.Format != description.Format) {
    resolvedDescription = description;
    resolvedDescription.MipLevels = 1;
    resolvedDescription.ArraySize = 1;
    resolvedDescription.SampleDesc = {1, 0};
    resolvedDescription.Usage = D3D11_USAGE_DEFAULT;
    resolvedDescription.BindFlags = 0;
    resolvedDescription.CPUAccessFlags = 0;
    resolvedDescription.MiscFlags = 0;
    readback.resolved.Reset();
    *result = device->CreateTexture2D(&resolvedDescription, nullptr, readback.resolved.Out());
    if (FAILED(*result)) return nullptr;
  }
  context->ResolveSubresource(readback.resolved.Get(), 0, backBuffer, 0, description.Format);
  return readback.resolved.Get();
}

CaptureOutcome Copy(GenerationRequest& request, IDXGISwapChain* swapChain, ID3D11Device* device,
                    ID3D11DeviceContext* context) {
  ComRef<ID3D11Texture2D> backBuffer;
  HRESULT result = E_POINTER;
  if (swapChain != nullptr) result = swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), backBuffer.OutVoid());
  if (FAILED(result) || !backBuffer || device == nullptr || context == nullptr) {
    if (SUCCEEDED(result)) result = E_POINTER;
    LogError("Could not get backbuffer for screen capture. Result 0x%X, GetLastError 0x%X",
             static_cast<unsigned>(result), static_cast<unsigned>(GetLastError()));
    return Failed(static_cast<std::uint32_t>(result));
  }

  // A back buffer that no longer fits the level's tiles gives no tile: the
  // run waits for one that does.
  D3D11_TEXTURE2D_DESC description{};
  backBuffer->GetDesc(&description);
  const std::uint32_t side = request.Capture().Level().tileSide;
  if (side != 0 && (description.Height != side || description.Width < side)) {
    CaptureOutcome outcome;
    outcome.status = CaptureStatus::kWrongSize;
    outcome.width = description.Width;
    outcome.height = description.Height;
    return outcome;
  }
  if (BitsPerPixel(description.Format) == 0) {
    LogError("Could not capture backbuffer. Result 0x%X, GetLastError 0x%X", kTextureNotSupported,
             static_cast<unsigned>(GetLastError()));
    return Failed(kTextureNotSupported);
  }
  // The square the cell fills: as high as the frame, centred across it.
  if (description.Width < description.Height) {
    LogError("Could not crop captured image. Result 0x%X, GetLastError 0x%X", kTextureInvalidArgument,
             static_cast<unsigned>(GetLastError()));
    return Failed(kTextureInvalidArgument);
  }
  const PixelRect square = CentredSquare(description.Width, description.Height);

  D3DReadback& readback = State().readback;
  readback.device = device;
  readback.context = context;
  readback.format = description.Format;
  readback.box = {square.x, square.y, 0, square.x + square.width, square.y + square.height, 1};
  readback.source = backBuffer.Get();
  if (description.SampleDesc.Count > 1) {
    readback.source = SingleSampled(readback, backBuffer.Get(), description, device, context, &result);
    if (readback.source == nullptr) {
      LogError("Could not capture backbuffer. Result 0x%X, GetLastError 0x%X", static_cast<unsigned>(result),
               static_cast<unsigned>(GetLastError()));
      return Failed(static_cast<std::uint32_t>(result));
    }
  }

  const bool issued = State().ring.Issue(DeviceOf(readback), request.Capture().TargetForCell(request.Writes()));
  readback.source = nullptr;
  if (!issued) {
    const HRESULT failure = FAILED(readback.failure) ? readback.failure : E_FAIL;
    LogError("Could not capture backbuffer. Result 0x%X, GetLastError 0x%X", static_cast<unsigned>(failure),
             static_cast<unsigned>(GetLastError()));
    return Failed(static_cast<std::uint32_t>(failure));
  }
  CaptureOutcome outcome;
  outcome.status = CaptureStatus::kCopied;
  return outcome;
}

double NowMilliseconds() {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

}  // namespace

void CaptureTile(GenerationRequest& request, IDXGISwapChain* swapChain, ID3D11Device* device,
                 ID3D11DeviceContext* context) {
  if (!request.Capture().CapturePending()) return;
  const CaptureOutcome outcome = Copy(request, swapChain, device, context);
  // Last access to what the run shares: the run may move on from here.
  request.Capture().CaptureFinished(outcome);
}

void CollectTiles(ID3D11DeviceContext* context) {
  TileCaptureState& state = State();
  if (context == nullptr || state.ring.InFlight() == 0) return;
  state.readback.context = context;
  state.ring.Collect(DeviceOf(state.readback), state.writer);
}

bool TileSlotFree() { return State().ring.HasFreeSlot(); }

int TilesInFlight() { return State().ring.InFlight(); }

void ReleaseTileCapture() {
  D3DReadback& readback = State().readback;
  if (State().ring.InFlight() != 0) return;
  for (StagingSlot& slot : readback.slots) slot.Release();
  readback.resolved.Reset();
  readback.device = nullptr;
  readback.context = nullptr;
  if (State().probe.InFlight() != 0) return;
  for (StagingSlot& slot : State().sampler.slots) slot.Release();
}

// A frame that cannot be sampled only leaves the view's change unseen (the
// cell then waits longer); the first such failure is said once.
bool SampleFrameLines(IDXGISwapChain* swapChain, ID3D11Device* device, ID3D11DeviceContext* context,
                      std::uint64_t present) {
  TileCaptureState& state = State();
  D3DSampler& sampler = state.sampler;
  if (swapChain == nullptr || device == nullptr || context == nullptr || !state.probe.HasFreeSlot()) return false;
  ComRef<ID3D11Texture2D> backBuffer;
  HRESULT result = swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), backBuffer.OutVoid());
  D3D11_TEXTURE2D_DESC description{};
  if (SUCCEEDED(result) && backBuffer) backBuffer->GetDesc(&description);
  // The tile's own capture says why such a frame gives no tile.
  if (FAILED(result) || !backBuffer || BitsPerPixel(description.Format) == 0 ||
      description.Width < description.Height || description.Height == 0) {
    return false;
  }
  const PixelRect square = CentredSquare(description.Width, description.Height);
  sampler.device = device;
  sampler.context = context;
  sampler.format = description.Format;
  sampler.left = square.x;
  sampler.top = square.y;
  sampler.side = square.width;
  sampler.source = backBuffer.Get();
  if (description.SampleDesc.Count > 1) {
    sampler.source = SingleSampled(state.readback, backBuffer.Get(), description, device, context, &result);
  }
  const bool sampled = sampler.source != nullptr && state.probe.Sample(DeviceOf(sampler), present);
  sampler.source = nullptr;
  if (!sampled && !sampler.failureTold) {
    sampler.failureTold = true;
    const HRESULT failure = FAILED(sampler.failure) ? sampler.failure : FAILED(result) ? result : E_FAIL;
    LogWarning("Could not sample the frame: the render lag is not measured, each cell waits longer. Result 0x%X",
               static_cast<unsigned>(failure));
  }
  return sampled;
}

void CollectSampledFrames(ID3D11DeviceContext* context, SampledFrameSink& sink) {
  TileCaptureState& state = State();
  if (context == nullptr || state.probe.InFlight() == 0) return;
  state.sampler.context = context;
  state.probe.Collect(DeviceOf(state.sampler), sink);
}

int SamplesInFlight() { return State().probe.InFlight(); }

namespace {

// The sampled frames' way back to the request's fence.
class RequestFrameSink : public SampledFrameSink {
 public:
  explicit RequestFrameSink(CaptureHandOver& capture) : m_capture(capture) {}
  void FrameArrived(std::uint64_t present, const FrameLines* lines) override { m_capture.FrameArrived(present, lines); }

 private:
  CaptureHandOver& m_capture;
};

}  // namespace

void TileCapture(GenerationRequest& request, std::uint32_t takenPose) {
  const game::Address renderer = game::Renderer();
  ID3D11DeviceContext* context =
      renderer != 0 ? static_cast<ID3D11DeviceContext*>(game::ToPointer(game::DeviceContext(renderer))) : nullptr;
  CollectTiles(context);
  CaptureHandOver& capture = request.Capture();
  RequestFrameSink sink(capture);
  CollectSampledFrames(context, sink);
  const PresentStep step =
      capture.TakePresent(NowMilliseconds(), takenPose, &LevelUnchanged, State().ring.HasFreeSlot());
  IDXGISwapChain* swapChain =
      renderer != 0 ? static_cast<IDXGISwapChain*>(game::ToPointer(game::SwapChain(renderer))) : nullptr;
  ID3D11Device* device = renderer != 0 ? static_cast<ID3D11Device*>(game::ToPointer(game::Device(renderer))) : nullptr;
  if (step == PresentStep::kLevelChanged || step == PresentStep::kCancelled) {
    CaptureOutcome outcome;
    outcome.status = step == PresentStep::kLevelChanged ? CaptureStatus::kLevelChanged : CaptureStatus::kCancelled;
    capture.CaptureFinished(outcome);
    return;
  }
  // Every frame of a running request, the tile's too: the next cell's
  // change is seen against it.
  const std::uint64_t present = capture.Presents();
  if (capture.WantsSamples() && SampleFrameLines(swapChain, device, context, present)) capture.FrameSampled(present);
  if (step == PresentStep::kCapture) CaptureTile(request, swapChain, device, context);
}
