// Cropping and encoding a captured 1920x1080 frame into a 1080x1080 tile
// file, against one plain write() of the same number of bytes. Every
// variant truncates the same file and writes it from offset 0, so they
// differ only in what produces the bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "support/tga_whole_file.h"
#include "texture/dxgi_format.h"
#include "texture/image.h"
#include "texture/tga_encoder.h"

namespace {

constexpr std::uint32_t kFrameWidth = 1920;
constexpr std::uint32_t kFrameHeight = 1080;

struct BenchFile {
  BenchFile() {
    const char* folder = std::getenv("TILES_BENCH_DIR");
    path = std::string(folder != nullptr ? folder : "/tmp") + "/vantorel-tile-bench.tga";
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  ~BenchFile() {
    ::close(fd);
    ::unlink(path.c_str());
  }
  void Rewrite(const std::uint8_t* bytes, std::size_t size) const {
    if (::ftruncate(fd, 0) != 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
      const ssize_t wrote = ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(done));
      if (wrote <= 0) std::abort();
      done += static_cast<std::size_t>(wrote);
    }
  }
  std::string path;
  int fd;
};

std::vector<std::uint8_t> MakeFrame() {
  std::vector<std::uint8_t> frame(std::size_t{kFrameWidth} * kFrameHeight * 4);
  std::uint32_t state = 12345;
  for (auto& byte : frame) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return frame;
}

ImageView TileOf(const std::vector<std::uint8_t>& frame, std::uint32_t format) {
  const ImageView view{format, kFrameWidth, kFrameHeight, std::size_t{kFrameWidth} * 4, frame.data()};
  ImageView tile;
  if (!CropImage(view, CentredSquare(kFrameWidth, kFrameHeight), &tile).Ok()) std::abort();
  return tile;
}

std::size_t TileFileSize(std::uint32_t format) {
  TgaEncoder encoder;
  const std::uint8_t pixel[4] = {};
  if (!encoder.Begin({format, kFrameHeight, kFrameHeight, 0, pixel}).Ok()) std::abort();
  return encoder.FileSize();
}

// The reference: the file's bytes are ready, one write puts them on disk.
void BM_PlainWrite(benchmark::State& state) {
  const std::size_t size = TileFileSize(static_cast<std::uint32_t>(state.range(0)));
  std::vector<std::uint8_t> bytes(size, 0x5A);
  const BenchFile file;
  for (auto _ : state) file.Rewrite(bytes.data(), size);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// The alternative: crop the frame (a view), encode into one tile-sized
// buffer allocated for this tile, one write.
void BM_CropEncodeWrite(benchmark::State& state) {
  const auto format = static_cast<std::uint32_t>(state.range(0));
  const std::vector<std::uint8_t> frame = MakeFrame();
  const BenchFile file;
  std::size_t size = 0;
  for (auto _ : state) {
    const ImageView tile = TileOf(frame, format);
    TgaEncoder encoder;
    if (!encoder.Begin(tile).Ok()) std::abort();
    size = encoder.FileSize();
    std::unique_ptr<std::uint8_t[]> out(new (std::nothrow) std::uint8_t[size]);
    encoder.WriteHeader(out.get());
    encoder.WriteRows(0, tile.height, out.get() + sizeof(TgaHeader));
    file.Rewrite(out.get(), size);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// What the product does: WriteTga encodes the crop strip by strip through a
// small buffer and each strip is written as soon as it is encoded.
struct FileSink {
  int fd;
  off_t offset;
  static Result Write(void* context, const std::uint8_t* bytes, std::size_t size) {
    auto* self = static_cast<FileSink*>(context);
    if (::pwrite(self->fd, bytes, size, self->offset) != static_cast<ssize_t>(size)) {
      return Result::Failure(CodeKind::kHresult, 0x80004005u, "writing the file", "pwrite failed");
    }
    self->offset += static_cast<off_t>(size);
    return Result{};
  }
};

void BM_WriteTgaStrips(benchmark::State& state) {
  const auto format = static_cast<std::uint32_t>(state.range(0));
  const auto stripBytes = static_cast<std::size_t>(state.range(1)) * 1024;
  const std::vector<std::uint8_t> frame = MakeFrame();
  const BenchFile file;
  for (auto _ : state) {
    if (::ftruncate(file.fd, 0) != 0) std::abort();
    FileSink sink{file.fd, 0};
    if (!WriteTga(TileOf(frame, format), {&FileSink::Write, &sink}, stripBytes).Ok()) std::abort();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TileFileSize(format)));
}

// Encoding alone, into a warm buffer: the cost the write is compared with.
void BM_CropEncodeOnly(benchmark::State& state) {
  const auto format = static_cast<std::uint32_t>(state.range(0));
  const std::vector<std::uint8_t> frame = MakeFrame();
  std::vector<std::uint8_t> out(TileFileSize(format));
  for (auto _ : state) {
    if (!EncodeTga(TileOf(frame, format), out.data(), out.size()).Ok()) std::abort();
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}

// A plain copy of the tile's bytes between two warm buffers: the least an
// encoding pass into memory can cost.
void BM_MemcpyTileBytes(benchmark::State& state) {
  const std::size_t size = TileFileSize(static_cast<std::uint32_t>(state.range(0)));
  std::vector<std::uint8_t> from(size, 0x5A), to(size, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), size);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void Formats(benchmark::internal::Benchmark* bench) {
  bench->ArgName("format")->Arg(dxgi::kB8G8R8A8Unorm)->Arg(dxgi::kR8G8B8A8Unorm)->Arg(dxgi::kB8G8R8X8Unorm);
  bench->Unit(benchmark::kMicrosecond)->UseRealTime();
}

void StripFormats(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"format", "KiB"});
  for (std::int64_t format : {dxgi::kB8G8R8A8Unorm, dxgi::kR8G8B8A8Unorm, dxgi::kB8G8R8X8Unorm}) {
    for (std::int64_t kib : {64, 256, 1024}) bench->Args({format, kib});
  }
  bench->Unit(benchmark::kMicrosecond)->UseRealTime();
}

BENCHMARK(BM_PlainWrite)->Apply(Formats);
BENCHMARK(BM_CropEncodeWrite)->Apply(Formats);
BENCHMARK(BM_WriteTgaStrips)->Apply(StripFormats);
BENCHMARK(BM_CropEncodeOnly)->Apply(Formats);
BENCHMARK(BM_MemcpyTileBytes)->Apply(Formats);

}  // namespace

BENCHMARK_MAIN();
