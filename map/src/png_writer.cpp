#include "png_writer.h"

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

#include "file_system.h"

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

// Filtered rows deflated on their own: the input is dropped once deflated,
// only its size and Adler-32 stay for the join.
struct Slice {
  std::vector<std::uint8_t> dictionary;  // the input's last 32 KiB before this slice
  std::vector<std::uint8_t> input;
  std::vector<std::uint8_t> output;
  bool last = false;
  std::size_t inputBytes = 0;
  uLong adler = 0;
  int zlibCode = Z_OK;  // of a failed deflate
  bool done = false;
};

void DeflateSlice(Slice& slice, int level) {
  slice.inputBytes = slice.input.size();
  slice.adler = adler32_z(adler32_z(0, nullptr, 0), slice.input.data(), slice.input.size());
  z_stream stream{};
  // Raw deflate: the one zlib header and checksum are the writer's.
  int code = deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  if (code != Z_OK) {
    slice.zlibCode = code;
    return;
  }
  if (!slice.dictionary.empty()) {
    code = deflateSetDictionary(&stream, slice.dictionary.data(), static_cast<uInt>(slice.dictionary.size()));
  }
  if (code == Z_OK) {
    stream.next_in = slice.input.data();
    stream.avail_in = static_cast<uInt>(slice.input.size());
    slice.output.resize(deflateBound(&stream, stream.avail_in) + 16);
    // Every slice but the last ends on a byte boundary with no final block,
    // so the next slice's blocks follow on in the same stream.
    const int flush = slice.last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      if (stream.total_out == slice.output.size()) slice.output.resize(slice.output.size() * 2);
      stream.next_out = slice.output.data() + stream.total_out;
      stream.avail_out = static_cast<uInt>(slice.output.size() - stream.total_out);
      code = deflate(&stream, flush);
      if (code == Z_STREAM_ERROR) break;
      if (slice.last ? code == Z_STREAM_END : stream.avail_out != 0) {
        code = Z_OK;
        break;
      }
    }
    slice.output.resize(stream.total_out);
    slice.output.shrink_to_fit();
  }
  deflateEnd(&stream);
  slice.zlibCode = code;
  slice.dictionary = {};
  slice.input = {};
}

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
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_queued.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
      if (m_stopping) return;
      std::shared_ptr<Slice> slice = std::move(m_queue.front());
      m_queue.pop_front();
      lock.unlock();
      DeflateSlice(*slice, m_level);
      lock.lock();
      slice->done = true;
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
    for (int y = area.top; y < area.top + area.height; ++y) {
      if (m_slice == nullptr) {
        m_slice = std::make_shared<Slice>();
        m_slice->input.reserve(static_cast<std::size_t>(m_rowsPerSlice) * (m_rowBytes + 1));
      }
      const auto* row = reinterpret_cast<const std::uint8_t*>(VIPS_REGION_ADDR(region, area.left, y));
      m_slice->input.push_back(0);  // filter type None
      m_slice->input.insert(m_slice->input.end(), row, row + m_rowBytes);
      ++m_rows;
      if (m_rows == m_height || m_slice->input.size() >= static_cast<std::size_t>(m_rowsPerSlice) * (m_rowBytes + 1)) {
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
  bool Submit() {
    m_slice->last = m_rows == m_height;
    m_slice->dictionary = m_history;
    // The next slice's dictionary: the last 32 KiB of all the input so far,
    // which reaches into the slices before when this one is shorter.
    const std::vector<std::uint8_t>& input = m_slice->input;
    const std::size_t keep = std::min(input.size(), kWindowBytes);
    m_history.insert(m_history.end(), input.end() - static_cast<std::ptrdiff_t>(keep), input.end());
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
    const std::shared_ptr<Slice> slice = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_pool.WaitFor(*slice);
    if (slice->zlibCode != Z_OK) return Fail(slice->zlibCode, "deflate", zError(slice->zlibCode));
    // A slice holds at most 1 GiB (or one row): within z_off_t everywhere,
    // also where it is 32 bits (Windows), which has no adler32_combine64.
    m_adler = adler32_combine(m_adler, slice->adler, static_cast<z_off_t>(slice->inputBytes));
    if (!m_file.ImageData(slice->output.data(), slice->output.size())) return FailWrite();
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
    return StepResult::Failure(file.Error(), "create " + path.string(), std::strerror(file.Error()));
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
  const std::filesystem::path partial = path.parent_path() / SiblingName(path.filename().string(), ".partial");
  PngWriteResult result = WriteFile(image, partial, settings);
  std::error_code code;
  if (result.Ok()) {
    std::filesystem::rename(partial, path, code);
    if (code) result = StepResult::Failure(code.value(), "rename to " + path.string(), code.message());
  }
  if (!result.Ok()) std::filesystem::remove(partial, code);
  return result;
}

}  // namespace vmap
