#include "build/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/file_system.h"

namespace vmap {
namespace {

// libpng's IDAT size, which is what libvips writes.
constexpr std::size_t kIdatBytes = 8192;
// Deflate's window: how far back a slice's matches can reach.
constexpr std::size_t kWindowBytes = 32768;
// zlib takes at most 4 GiB per call; a slice stays well below.
constexpr std::size_t kMaxSliceBytes = 1u << 30;

void PutBigEndian(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

// The zlib header deflate writes at `level` with a 32 KiB window.
void ZlibHeader(int level, std::uint8_t out[2]) {
  const unsigned levelFlags = level < 2 ? 0 : (level < 6 ? 1 : (level == 6 ? 2 : 3));
  unsigned header = (0x78u << 8) | (levelFlags << 6);
  header += 31 - header % 31;
  out[0] = static_cast<std::uint8_t>(header >> 8);
  out[1] = static_cast<std::uint8_t>(header);
}

// Filtered rows deflated on their own; only the input's size and Adler-32
// stay for the join. Slices are used again once written, so their buffers
// are allocated (and their pages touched) once per write, not once a slice.
struct Slice {
  std::vector<std::uint8_t> dictionary;  // the input's last 32 KiB before this slice
  std::vector<std::uint8_t> input;       // the first inputBytes are this slice's
  std::size_t inputBytes = 0;
  std::vector<std::uint8_t> output;  // the first outputBytes are the deflated slice
  std::size_t outputBytes = 0;
  bool last = false;
  uLong adler = 0;
  int zlibCode = Z_OK;  // of a failed deflate
  bool done = false;
};

// One deflate state per pool thread, reset for each slice: a fresh state
// costs a quarter of a megabyte of new pages.
class Deflater {
 public:
  explicit Deflater(int level) {
    // Raw deflate: the one zlib header and checksum are the writer's.
    m_initCode = deflateInit2(&m_stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  }
  ~Deflater() {
    if (m_initCode == Z_OK) deflateEnd(&m_stream);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void Deflate(Slice& slice) {
    slice.adler = adler32_z(adler32_z(0, nullptr, 0), slice.input.data(), slice.inputBytes);
    slice.outputBytes = 0;
    slice.zlibCode = m_initCode != Z_OK ? m_initCode : Run(slice);
  }

 private:
  int Run(Slice& slice) {
    int code = deflateReset(&m_stream);
    if (code == Z_OK && !slice.dictionary.empty()) {
      code = deflateSetDictionary(&m_stream, slice.dictionary.data(), static_cast<uInt>(slice.dictionary.size()));
    }
    if (code != Z_OK) return code;
    m_stream.next_in = slice.input.data();
    m_stream.avail_in = static_cast<uInt>(slice.inputBytes);
    const std::size_t bound = deflateBound(&m_stream, m_stream.avail_in) + 16;
    if (slice.output.size() < bound) slice.output.resize(bound);
    // Every slice but the last ends on a byte boundary with no final block,
    // so the next slice's blocks follow on in the same stream.
    const int flush = slice.last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      if (m_stream.total_out == slice.output.size()) slice.output.resize(slice.output.size() * 2);
      m_stream.next_out = slice.output.data() + m_stream.total_out;
      m_stream.avail_out = static_cast<uInt>(slice.output.size() - m_stream.total_out);
      code = deflate(&m_stream, flush);
      if (code == Z_STREAM_ERROR) return code;
      if (slice.last ? code == Z_STREAM_END : m_stream.avail_out != 0) break;
    }
    slice.outputBytes = m_stream.total_out;
    return Z_OK;
  }

  z_stream m_stream{};
  int m_initCode;
};

// A fixed number of threads deflating slices in the order they come.
class DeflatePool {
 public:
  DeflatePool(int threads, int level) : m_level(level) {
    for (int i = 0; i < threads; ++i) m_threads.emplace_back([this] { Work(); });
  }
  // Slices still queued are dropped; those being deflated are finished.
  ~DeflatePool() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stopping = true;
    }
    m_queued.notify_all();
    for (std::thread& thread : m_threads) thread.join();
  }
  DeflatePool(const DeflatePool&) = delete;
  DeflatePool& operator=(const DeflatePool&) = delete;

  void Submit(std::shared_ptr<Slice> slice) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      slice->done = false;
      m_queue.push_back(std::move(slice));
    }
    m_queued.notify_one();
  }

  void WaitFor(const Slice& slice) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_finished.wait(lock, [&] { return slice.done; });
  }

  bool Done(const Slice& slice) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return slice.done;
  }

 private:
  void Work() {
    Deflater deflater(m_level);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_queued.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
      if (m_stopping) return;
      std::shared_ptr<Slice> slice = std::move(m_queue.front());
      m_queue.pop_front();
      lock.unlock();
      deflater.Deflate(*slice);
      lock.lock();
      slice->done = true;
      // The writer may take the slice back for new rows once it sees it done.
      slice = nullptr;
      m_finished.notify_all();
    }
  }

  int m_level;
  std::mutex m_mutex;
  std::condition_variable m_queued;
  std::condition_variable m_finished;
  std::deque<std::shared_ptr<Slice>> m_queue;
  bool m_stopping = false;
  std::vector<std::thread> m_threads;
};

// The file's chunks; the image data is cut into IDAT chunks as it comes.
class PngFile {
 public:
  PngFile() = default;
  ~PngFile() {
    if (m_file != nullptr) std::fclose(m_file);
  }
  PngFile(const PngFile&) = delete;
  PngFile& operator=(const PngFile&) = delete;

  bool Open(const std::filesystem::path& path) {
    m_file = OpenFileToWrite(path);
    if (m_file == nullptr) return Fail();
    std::setvbuf(m_file, nullptr, _IOFBF, 1u << 20);
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return Put(kSignature, sizeof kSignature);
  }

  bool Chunk(const char* type, const std::uint8_t* data, std::size_t size) {
    std::uint8_t head[8];
    PutBigEndian(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(crc32(0, nullptr, 0), head + 4, 4);
    if (size > 0) crc = crc32_z(crc, data, size);
    std::uint8_t tail[4];
    PutBigEndian(tail, static_cast<std::uint32_t>(crc));
    return Put(head, sizeof head) && (size == 0 || Put(data, size)) && Put(tail, sizeof tail);
  }

  bool ImageData(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      // Whole chunks go straight from the deflated slice to the file.
      if (m_idat.empty() && size >= kIdatBytes) {
        if (!Chunk("IDAT", data, kIdatBytes)) return false;
        data += kIdatBytes;
        size -= kIdatBytes;
        continue;
      }
      const std::size_t take = std::min(size, kIdatBytes - m_idat.size());
      m_idat.insert(m_idat.end(), data, data + take);
      data += take;
      size -= take;
      if (m_idat.size() == kIdatBytes && !FlushImageData()) return false;
    }
    return true;
  }

  bool FlushImageData() {
    if (m_idat.empty()) return true;
    const bool written = Chunk("IDAT", m_idat.data(), m_idat.size());
    m_idat.clear();
    return written;
  }

  // Flushed and closed: true only when every byte reached the file.
  bool Close() {
    std::FILE* file = m_file;
    m_file = nullptr;
    if (std::fflush(file) != 0) {
      Fail();
      std::fclose(file);
      return false;
    }
    if (std::fclose(file) != 0) return Fail();
    return true;
  }

  int Error() const { return m_error; }

 private:
  bool Put(const std::uint8_t* data, std::size_t size) { return std::fwrite(data, 1, size, m_file) == size || Fail(); }

  bool Fail() {
    if (m_error == 0) m_error = errno != 0 ? errno : EIO;
    return false;
  }

  std::FILE* m_file = nullptr;
  std::vector<std::uint8_t> m_idat;
  int m_error = 0;
};

// Takes the image's strips in order, cuts their filtered rows into slices,
// hands them to the pool and writes the deflated slices in order. At most
// `threads + 1` slices wait to be written, which bounds the memory and
// keeps every thread busy while the oldest is awaited.
class SliceWriter {
 public:
  SliceWriter(PngFile& file, DeflatePool& pool, const vips::VImage& image, const PngWriteSettings& settings)
      : m_file(file),
        m_pool(pool),
        m_rowBytes(static_cast<std::size_t>(image.width()) * image.bands()),
        m_height(image.height()),
        m_rowsPerSlice(static_cast<int>(std::clamp<std::size_t>(
            std::min(settings.sliceBytes, kMaxSliceBytes) / (m_rowBytes + 1), 1, static_cast<std::size_t>(m_height)))),
        m_maxWaiting(static_cast<std::size_t>(settings.threads) + 1),
        m_adler(adler32_z(0, nullptr, 0)) {}

  // Called by libvips with each strip of full rows, top to bottom.
  bool AddRows(VipsRegion* region, const VipsRect& area) {
    const std::size_t sliceBytes = static_cast<std::size_t>(m_rowsPerSlice) * (m_rowBytes + 1);
    for (int y = area.top; y < area.top + area.height; ++y) {
      if (m_slice == nullptr) m_slice = TakeSlice(sliceBytes);
      std::uint8_t* at = m_slice->input.data() + m_slice->inputBytes;
      at[0] = 0;  // filter type None
      std::memcpy(at + 1, VIPS_REGION_ADDR(region, area.left, y), m_rowBytes);
      m_slice->inputBytes += m_rowBytes + 1;
      ++m_rows;
      if (m_rows == m_height || m_slice->inputBytes == sliceBytes) {
        if (!Submit()) return false;
      }
    }
    return true;
  }

  // Every slice written, then the stream's checksum.
  bool Finish() {
    if (m_rows != m_height) return Fail(EIO, "read the image", "libvips gave fewer rows than the image has");
    while (!m_waiting.empty()) {
      if (!WriteOldest()) return false;
    }
    std::uint8_t checksum[4];
    PutBigEndian(checksum, static_cast<std::uint32_t>(m_adler));
    if (!m_file.ImageData(checksum, sizeof checksum) || !m_file.FlushImageData()) return FailWrite();
    return true;
  }

  const PngWriteResult& Result() const { return m_result; }

 private:
  // A written slice again, or a new one the first few times.
  std::shared_ptr<Slice> TakeSlice(std::size_t sliceBytes) {
    std::shared_ptr<Slice> slice;
    if (m_spare.empty()) {
      slice = std::make_shared<Slice>();
      slice->input.resize(sliceBytes);
    } else {
      slice = std::move(m_spare.back());
      m_spare.pop_back();
    }
    slice->inputBytes = 0;
    return slice;
  }

  bool Submit() {
    m_slice->last = m_rows == m_height;
    m_slice->dictionary.assign(m_history.begin(), m_history.end());
    // The next slice's dictionary: the last 32 KiB of all the input so far,
    // which reaches into the slices before when this one is shorter.
    const std::uint8_t* end = m_slice->input.data() + m_slice->inputBytes;
    const std::size_t keep = std::min(m_slice->inputBytes, kWindowBytes);
    if (keep == kWindowBytes) m_history.clear();
    m_history.insert(m_history.end(), end - keep, end);
    if (m_history.size() > kWindowBytes) {
      m_history.erase(m_history.begin(), m_history.end() - static_cast<std::ptrdiff_t>(kWindowBytes));
    }
    m_waiting.push_back(m_slice);
    m_pool.Submit(std::move(m_slice));
    m_slice = nullptr;
    while (!m_waiting.empty() && (m_waiting.size() > m_maxWaiting || m_pool.Done(*m_waiting.front()))) {
      if (!WriteOldest()) return false;
    }
    return true;
  }

  bool WriteOldest() {
    std::shared_ptr<Slice> slice = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_pool.WaitFor(*slice);
    if (slice->zlibCode != Z_OK) return Fail(slice->zlibCode, "deflate", zError(slice->zlibCode));
    // A slice holds at most 1 GiB (or one row): within z_off_t everywhere,
    // also where it is 32 bits (Windows), which has no adler32_combine64.
    m_adler = adler32_combine(m_adler, slice->adler, static_cast<z_off_t>(slice->inputBytes));
    if (!m_file.ImageData(slice->output.data(), slice->outputBytes)) return FailWrite();
    m_spare.push_back(std::move(slice));
    return true;
  }

  bool Fail(int code, const std::string& step, const std::string& cause) {
    if (m_result.Ok()) m_result = StepResult::Failure(code, step, cause);
    return false;
  }

  bool FailWrite() { return Fail(m_file.Error(), "write", std::strerror(m_file.Error())); }

  PngFile& m_file;
  DeflatePool& m_pool;
  const std::size_t m_rowBytes;
  const int m_height;
  const int m_rowsPerSlice;
  const std::size_t m_maxWaiting;
  std::shared_ptr<Slice> m_slice;
  std::deque<std::shared_ptr<Slice>> m_waiting;
  std::vector<std::shared_ptr<Slice>> m_spare;
  std::vector<std::uint8_t> m_history;
  uLong m_adler;
  int m_rows = 0;
  PngWriteResult m_result;
};

int WriteStrip(VipsRegion* region, VipsRect* area, void* a) {
  return static_cast<SliceWriter*>(a)->AddRows(region, *area) ? 0 : -1;
}

// libvips' error text, taken off its buffer.
std::string TakeVipsError() {
  std::string text = vips_error_buffer();
  vips_error_clear();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text.empty() ? "libvips failed" : text;
}

PngWriteResult WriteFile(const vips::VImage& image, const std::filesystem::path& path,
                         const PngWriteSettings& settings) {
  PngFile file;
  if (!file.Open(path))
    return StepResult::Failure(file.Error(), "create " + PathText(path), std::strerror(file.Error()));
  std::uint8_t header[13];
  PutBigEndian(header, static_cast<std::uint32_t>(image.width()));
  PutBigEndian(header + 4, static_cast<std::uint32_t>(image.height()));
  static const std::uint8_t kColourType[5] = {0, 0, 4, 2, 6};  // by bands
  header[8] = 8;                                               // bits per sample
  header[9] = kColourType[image.bands()];
  header[10] = header[11] = header[12] = 0;  // deflate, adaptive filters, no interlace
  // The resolution as libvips writes it: pixels per metre.
  std::uint8_t resolution[9];
  PutBigEndian(resolution, static_cast<std::uint32_t>(std::lround(image.xres() * 1000)));
  PutBigEndian(resolution + 4, static_cast<std::uint32_t>(std::lround(image.yres() * 1000)));
  resolution[8] = 1;
  std::uint8_t zlibHeader[2];
  ZlibHeader(settings.level, zlibHeader);
  if (!file.Chunk("IHDR", header, sizeof header) || !file.Chunk("pHYs", resolution, sizeof resolution) ||
      !file.ImageData(zlibHeader, sizeof zlibHeader)) {
    return StepResult::Failure(file.Error(), "write", std::strerror(file.Error()));
  }
  // The pool outlives the writer, whose slices it may still be deflating.
  DeflatePool pool(settings.threads, settings.level);
  SliceWriter writer(file, pool, image, settings);
  if (vips_sink_disc(image.get_image(), WriteStrip, &writer) != 0) {
    if (!writer.Result().Ok()) {
      vips_error_clear();
      return writer.Result();
    }
    return StepResult::Failure(EIO, "compute the image", TakeVipsError());
  }
  if (!writer.Finish()) return writer.Result();
  if (!file.Chunk("IEND", nullptr, 0) || !file.Close()) {
    return StepResult::Failure(file.Error(), "write", std::strerror(file.Error()));
  }
  return {};
}

}  // namespace

PngWriteResult WritePngInParallel(vips::VImage image, const std::filesystem::path& path,
                                  const PngWriteSettings& settings) {
  if (image.format() != VIPS_FORMAT_UCHAR || image.coding() != VIPS_CODING_NONE || image.bands() < 1 ||
      image.bands() > 4) {
    return StepResult::Failure(EINVAL, "check the image", "only 8-bit images of 1 to 4 bands are written");
  }
  if (settings.level < 0 || settings.level > 9 || settings.threads < 1 || settings.sliceBytes == 0) {
    return StepResult::Failure(EINVAL, "check the settings",
                               "level 0 to 9, at least one thread and a slice of some bytes");
  }
  // Beside the file, within the longest name a file can have.
  const std::filesystem::path partial =
      ChildPath(path.parent_path(), SiblingName(PathText(path.filename()), ".partial"));
  PngWriteResult result = WriteFile(image, partial, settings);
  std::string error;
  if (result.Ok() && !RenameEntry(partial, path, error)) {
    result = StepResult::Failure(EIO, "rename to " + PathText(path), error);
  }
  if (!result.Ok()) RemoveTree(partial, error);
  return result;
}

}  // namespace vmap
