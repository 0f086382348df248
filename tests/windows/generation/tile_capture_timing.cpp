// Timing harness under Wine (prints figures, asserts nothing): the render
// thread's part of a tile capture from a 1920x1080 back buffer (issuing the
// copy, and handing the copied tile to the writer), a synchronous readback
// for comparison, and the TGA save against one plain WriteFile of the same
// number of bytes; and what "Until still" adds to a Present (copying the
// frame's lines, and reading them back and comparing them a Present later).
//   wine tile_capture_timing.exe [iterations]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/platform_win.h"
#include "generation/generation_request.h"
#include "generation/tile_capture_win.h"
#include "readback/view_shift.h"
#include "support/tga_whole_file.h"
#include "texture/com_ref_win.h"
#include "texture/d3d_test_device.h"
#include "texture/test_folder_win.h"
#include "texture/tga_encoder.h"
#include "texture/tga_file_win.h"

namespace {

double Now() {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

bool PlainWrite(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  CloseHandle(file);
  return ok;
}

Result WriteToFile(void* context, const std::uint8_t* bytes, std::size_t size) {
  DWORD written = 0;
  return WriteFile(static_cast<HANDLE>(context), bytes, static_cast<DWORD>(size), &written, nullptr) && written == size
             ? Result{}
             : Result::Failure(CodeKind::kHresult, static_cast<std::uint32_t>(E_FAIL), "writing the file",
                               "WriteFile failed");
}

// Encoding and writing alone, with a given strip size, into a file created
// as the plain write's is.
bool StripWrite(const std::wstring& path, const ImageView& tile, std::size_t stripBytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = WriteTga(tile, {&WriteToFile, file}, stripBytes).Ok();
  CloseHandle(file);
  return ok;
}

// The synchronous readback compared with the ring: the one-sample back
// buffer copied into a staging texture and mapped at once, so the copy is
// waited for on the spot.
class MappedCopy {
 public:
  ~MappedCopy() {
    if (m_context != nullptr) m_context->Unmap(m_staging.Get(), 0);
  }
  bool Take(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* source) {
    D3D11_TEXTURE2D_DESC description;
    source->GetDesc(&description);
    D3D11_TEXTURE2D_DESC staging = description;
    staging.Usage = D3D11_USAGE_STAGING;
    staging.BindFlags = 0;
    staging.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    staging.MiscFlags = 0;
    if (FAILED(device->CreateTexture2D(&staging, nullptr, m_staging.Out()))) return false;
    context->CopyResource(m_staging.Get(), source);
    D3D11_MAPPED_SUBRESOURCE mapped;
    if (FAILED(context->Map(m_staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) return false;
    m_context = context;
    m_view = {static_cast<std::uint32_t>(description.Format), description.Width, description.Height, mapped.RowPitch,
              static_cast<const std::uint8_t*>(mapped.pData)};
    return true;
  }
  const ImageView& View() const { return m_view; }

 private:
  ComRef<ID3D11Texture2D> m_staging;
  ID3D11DeviceContext* m_context = nullptr;
  ImageView m_view{};
};

}  // namespace

int main(int argc, char** argv) {
  const int iterations = argc > 1 ? std::atoi(argv[1]) : 30;
  UseWindowsPlatform();
  std::FILE* quiet = std::tmpfile();
  g_logSink.stream = quiet;  // the printed tile paths
  TestFolder folder;

  for (DXGI_FORMAT format : {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM}) {
    D3DTestSwapChain chain(format, 1920, 1080, 1);
    if (!chain.Ok()) {
      std::printf("no swap chain for format %d (0x%lX)\n", format, static_cast<unsigned long>(chain.Result()));
      return 1;
    }
    std::vector<std::uint8_t> frame(1920 * 1080 * 4);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 31 + i / 7919);
    chain.Fill(frame.data(), 1920 * 4);

    GenerationRequest request;
    // The fewest frames of settle, by count alone, and no game behind it.
    SettleSettings settle;
    settle.frames = 0;
    settle.milliseconds = 0;
    settle.measureLag = false;
    request.Capture().SetLevel({folder.NarrowPath(), 0, "", settle, 0});
    TileCapture onPresent(request, [](const CellHandOver&) { return true; });
    TileReadback& tiles = onPresent.Readback();
    std::vector<double> issue, collect, readback, save, plain;
    const std::size_t stripSizes[] = {64 * 1024, 256 * 1024, 1024 * 1024, 8 * 1024 * 1024};
    std::vector<double> strips[4];
    std::vector<double> encodeMapped, encodeHeap;
    for (int i = 0; i < iterations; ++i) {
      request.Capture().HandToCapture(0, 0, 1, PoseProof{});
      // The Present that claims the cell and issues its copy is counted.
      double start = Now();
      while (request.Capture().CapturePending()) {
        start = Now();
        onPresent.OnPresent(chain.SwapChain(), chain.Device(), chain.Context(), 1);
      }
      issue.push_back(Now() - start);
      // Each look at the ring is what one Present pays; the one that hands
      // the tile over is counted.
      std::vector<WriteResult> written;
      while (written.empty()) {
        start = Now();
        const int before = tiles.TilesInFlight();
        tiles.CollectTiles(chain.Context());
        if (tiles.TilesInFlight() < before) collect.push_back(Now() - start);
        request.Writes().Take(&written);
        if (written.empty()) request.Writes().WaitForNext(1);
      }

      ComRef<ID3D11Texture2D> backBuffer;
      chain.SwapChain()->GetBuffer(0, __uuidof(ID3D11Texture2D), backBuffer.OutVoid());
      MappedCopy capture;
      start = Now();
      if (!capture.Take(chain.Device(), chain.Context(), backBuffer.Get())) return 1;
      readback.push_back(Now() - start);

      ImageView tile;
      if (!CropImage(capture.View(), CentredSquare(1920, 1080), &tile).Ok()) return 1;
      start = Now();
      if (!SaveToTgaFile(tile, folder.NarrowPath() + "\\saved.tga").Ok()) return 1;
      save.push_back(Now() - start);

      TgaEncoder encoder;
      if (!encoder.Begin(tile).Ok()) return 1;
      std::vector<std::uint8_t> bytes(encoder.FileSize(), 0x5A);
      start = Now();
      if (!PlainWrite(folder.File(L"plain.tga"), bytes)) return 1;
      plain.push_back(Now() - start);

      {
        std::vector<std::uint8_t> out(encoder.FileSize());
        start = Now();
        if (!EncodeTga(tile, out.data(), out.size()).Ok()) return 1;
        encodeMapped.push_back(Now() - start);
        const ImageView heapFrame{static_cast<std::uint32_t>(format), 1920, 1080, 1920 * 4, frame.data()};
        ImageView heapTile;
        if (!CropImage(heapFrame, CentredSquare(1920, 1080), &heapTile).Ok()) return 1;
        start = Now();
        if (!EncodeTga(heapTile, out.data(), out.size()).Ok()) return 1;
        encodeHeap.push_back(Now() - start);
      }
      for (int s = 0; s < 4; ++s) {
        start = Now();
        if (!StripWrite(folder.File(L"strips.tga"), tile, stripSizes[s])) return 1;
        strips[s].push_back(Now() - start);
      }
    }
    const double ms = 1000.0;
    std::printf(
        "format %2d: render thread: copy issued %.2f ms, tile handed to the writer %.2f ms; synchronous readback "
        "%.2f ms; crop+encode+save %.2f ms, plain write %.2f ms, save throughput / plain write throughput = %.2f\n",
        format, Median(issue) * ms, Median(collect) * ms, Median(readback) * ms, Median(save) * ms, Median(plain) * ms,
        Median(plain) / Median(save));
    std::printf("  encode alone: from the mapped readback %.2f ms, from ordinary memory %.2f ms\n",
                Median(encodeMapped) * ms, Median(encodeHeap) * ms);
    for (int s = 0; s < 4; ++s) {
      std::printf("  encode+write in %4zu KiB strips %.2f ms, plain write / that = %.2f\n", stripSizes[s] / 1024,
                  Median(strips[s]) * ms, Median(plain) / Median(strips[s]));
    }
    std::vector<double> sample, compare;
    // The fence's own use of each frame: against the one before, unmoved
    // and moved as a cell's step would be.
    struct Comparing : SampledFrameSink {
      FrameLines previous;
      std::size_t alike = 0;
      void FrameArrived(std::uint64_t, const FrameLines* lines) override {
        if (lines == nullptr) return;
        alike += FramesAlike(previous, *lines) ? 1 : 0;
        MatchAtShift(previous, *lines, 0, 0, nullptr);
        MatchAtShift(previous, *lines, static_cast<int>(lines->width / 4), 0, nullptr);
        previous = *lines;
      }
    } comparing;
    const std::vector<std::uint32_t> rows = RowsToSample(1080, 0);
    for (int i = 0; i < iterations; ++i) {
      double start = Now();
      BackBufferFrame shown;
      if (!TakeBackBuffer(chain.SwapChain(), chain.Device(), chain.Context(), &shown).Ok() ||
          !tiles.SampleFrame(shown, static_cast<std::uint64_t>(i + 1), rows)) {
        return 1;
      }
      sample.push_back(Now() - start);
      // The look that finds the copy done is what that Present pays.
      while (tiles.SamplesInFlight() > 0) {
        start = Now();
        tiles.CollectSampledFrames(chain.Context(), comparing);
        if (tiles.SamplesInFlight() == 0) {
          compare.push_back(Now() - start);
        } else {
          Sleep(1);  // the GPU's copy is not done yet
        }
      }
    }
    std::printf("  frame probe: the frame's lines copied %.3f ms, read back and compared %.3f ms (%zu alike)\n",
                Median(sample) * ms, Median(compare) * ms, comparing.alike);
  }
  std::fclose(quiet);
  return 0;
}
