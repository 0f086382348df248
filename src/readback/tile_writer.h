#pragma once
// Tiles encoded and written on a thread of their own, so that the render
// thread only copies pixels out of a mapped staging texture. The queue is
// bounded: at most kQueuedTiles tiles wait or are being written; Push
// refuses more, and the frame then stays in its staging slot until there is
// room.
//
// Threads: the render thread pushes; the writer thread writes and tells the
// tile's target how it went. Each buffer's state is stored with release
// after the data it guards and loaded with acquire before reading it.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/platform.h"
#include "base/result.h"
#include "texture/image.h"

// Who hears how a tile's write ended (a success: the file is in place), on
// whichever thread ended it: the writer thread, or the render thread when
// the copy could not be mapped.
class TileWriteSink {
 public:
  virtual void WriteFinished(int row, int column, const Result& result) = 0;

 protected:
  ~TileWriteSink() = default;
};

// Where a tile goes and whom to tell how its write ended (null: nobody).
struct TileTarget {
  int row = 0;
  int column = 0;
  std::string path;
  TileWriteSink* sink = nullptr;
};

// Tells the target how its write ended, when it asked to be told.
void ReportTileWrite(const TileTarget& target, const Result& result);

class TileWriter {
 public:
  static constexpr int kQueuedTiles = 2;
  // Encodes the image and writes it to the path; a success or the failure
  // (leaving no partial file).
  using SaveFunction = Result (*)(const ImageView& image, const std::string& path);

  explicit TileWriter(SaveFunction save) : m_save(save) {}
  // Writes what is still queued, then ends the thread.
  ~TileWriter();
  TileWriter(const TileWriter&) = delete;
  TileWriter& operator=(const TileWriter&) = delete;

  // Render thread: whether Push would take a tile now.
  bool HasRoom() const;
  // Render thread: copies the image's rows and queues them for the target;
  // false (nothing kept, nobody told) when the queue is full. The thread is
  // started on the first push; when none can be started the tile is written
  // here and now.
  bool Push(const TileTarget& target, const ImageView& image);
  // Tiles queued or being written.
  int Queued() const;

 private:
  static constexpr int kFree = 0;
  static constexpr int kQueued = 1;
  struct Buffer {
    std::atomic<int> state{kFree};
    std::uint64_t order = 0;  // the push's number: written oldest first
    TileTarget target;
    ImageView view{};
    std::vector<std::uint8_t> pixels;
  };

  static void ThreadBody(void* self);
  // Writer thread: writes every queued tile, oldest first; false when none
  // was queued.
  bool WriteOldest();
  void Write(Buffer& buffer);

  SaveFunction m_save;
  Buffer m_buffers[kQueuedTiles];
  std::uint64_t m_pushes = 0;  // render thread
  bool m_started = false;      // render thread, and the destructor
  // The platform's thread and signal calls as they were when the thread
  // started: the thread keeps using the ones its signal was made with.
  Platform m_platform{};
  void* m_thread = nullptr;
  void* m_wake = nullptr;
  std::atomic<bool> m_stopping{false};
};
