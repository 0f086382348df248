#include "tiles/tile_capture_win.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "base/log.h"
#include "game/game_host.h"
#include "texture/com_ref_win.h"
#include "texture/image.h"
#include "texture/texture_capture_win.h"
#include "texture/tga_file_win.h"
#include "tiles/capture_pace.h"
#include "tiles/generation_request.h"
#include "tiles/tile_capture.h"
#include "tiles/write_failure.h"

namespace {

// The run's folder is plain ASCII, so widening is one character each.
std::wstring TilePath(const GenerationRequest& request) {
  std::wstring path;
  for (const char c : request.OutputFolder()) path.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  path += L"\\grid_" + std::to_wstring(request.Row()) + L"_" + std::to_wstring(request.Column()) + L".tga";
  return path;
}

// The path on the log's stream, uncoloured, as the console shows it.
void PrintPath(const std::wstring& path) {
  std::string text;
  for (const wchar_t c : path) text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  std::FILE* stream = g_logSink.stream != nullptr ? g_logSink.stream : stdout;
  std::fputs(text.c_str(), stream);
  std::fputs("\n", stream);
  std::fflush(stream);
}

CaptureOutcome Failed(std::uint32_t result) {
  CaptureOutcome outcome;
  outcome.status = CaptureStatus::kFailed;
  outcome.result = result;
  return outcome;
}

CaptureOutcome Capture(const GenerationRequest& request, IDXGISwapChain* swapChain, ID3D11Device* device,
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
  const std::uint32_t side = request.TileSide();
  if (side != 0 && (description.Height != side || description.Width < side)) {
    CaptureOutcome outcome;
    outcome.status = CaptureStatus::kWrongSize;
    outcome.width = description.Width;
    outcome.height = description.Height;
    return outcome;
  }

  // The capture is read where the GPU copy left it, until this returns.
  TextureReadback capture;
  TextureResult textureResult = capture.Capture(device, context, backBuffer.Get());
  if (textureResult != kTextureOk) {
    LogError("Could not capture backbuffer. Result 0x%X, GetLastError 0x%X", textureResult,
             static_cast<unsigned>(GetLastError()));
    return Failed(textureResult);
  }

  // The square the cell fills: as high as the frame, centred across it.
  const ImageView frame = capture.View();
  ImageView tile;
  textureResult = CropImage(frame, CentredSquare(frame.width, frame.height), &tile);
  if (textureResult != kTextureOk) {
    LogError("Could not crop captured image. Result 0x%X, GetLastError 0x%X", textureResult,
             static_cast<unsigned>(GetLastError()));
    return Failed(textureResult);
  }

  const std::wstring path = TilePath(request);
  PrintPath(path);
  textureResult = SaveToTgaFile(tile, path.c_str());
  if (textureResult == kTextureOk) return CaptureOutcome{};
  // A failure that stops the run is told once, by the run.
  if (!IsFatalWriteError(SystemErrorOf(textureResult))) {
    LogError("Could not save to file. Result 0x%X, GetLastError 0x%X", textureResult,
             static_cast<unsigned>(GetLastError()));
  }
  return Failed(textureResult);
}

}  // namespace

void CaptureTile(GenerationRequest& request, IDXGISwapChain* swapChain, ID3D11Device* device,
                 ID3D11DeviceContext* context) {
  if (!request.CapturePending()) return;
  const CaptureOutcome outcome = Capture(request, swapChain, device, context);
  // Last access to what the run shares: the run may move on from here.
  request.CaptureFinished(outcome);
}

double NowMilliseconds() {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

void TileCapture(GenerationRequest& request, std::uint32_t takenPose) {
  const PresentStep step = request.TakePresent(NowMilliseconds(), takenPose, &LevelUnchanged);
  if (step == PresentStep::kWait) return;
  if (step != PresentStep::kCapture) {
    CaptureOutcome outcome;
    outcome.status = step == PresentStep::kLevelChanged ? CaptureStatus::kLevelChanged : CaptureStatus::kCancelled;
    request.CaptureFinished(outcome);
    return;
  }
  const game::Address renderer = game::Renderer();
  if (renderer == 0) {
    CaptureTile(request, nullptr, nullptr, nullptr);
    return;
  }
  CaptureTile(request, static_cast<IDXGISwapChain*>(game::ToPointer(game::SwapChain(renderer))),
              static_cast<ID3D11Device*>(game::ToPointer(game::Device(renderer))),
              static_cast<ID3D11DeviceContext*>(game::ToPointer(game::DeviceContext(renderer))));
}
