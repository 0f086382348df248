/*
 * Hands tiles from the render thread to a writer thread through two fixed buffers, each guarded by
 * an atomic state. Push copies the image into a free buffer, gives it the next push number,
 * publishes it as queued and raises the wake signal. The writer thread writes the lowest-numbered
 * queued buffer, frees it, then reports to the target. The thread starts on the first accepted
 * Push; without one, Push writes the queue itself. The destructor stops and joins the thread, then
 * drains what is left.
 */
#include "readback/tile_writer.h"

#include <cstring>

#include "base/log.h"
#include "base/platform.h"
#include "texture/dxgi_format.h"

namespace {

// A wait bound for the writer's sleep; the signal ends it when a tile comes.
constexpr std::uint32_t kIdleWaitMilliseconds = 1000;

}  // namespace

void ReportTileWrite(const TileTarget& target, const Result& result) {
  if (target.sink != nullptr) target.sink->WriteFinished(target.row, target.column, result);
}

TileWriter::~TileWriter() {
  if (m_thread != nullptr) {
    // Stopping is stored before the signal is raised, so the woken thread sees it after draining
    // the queue.
    m_stopping.store(true, std::memory_order_release);
    m_platform.raiseSignal(m_wake);
    m_platform.joinThread(m_thread);
  }
  // Runs after the join, so only this thread touches the buffers while writing what was left.
  while (WriteOldest()) {
  }
  if (m_wake != nullptr) m_platform.closeSignal(m_wake);
}

bool TileWriter::HasRoom() const {
  for (const Buffer& buffer : m_buffers) {
    if (buffer.state.load(std::memory_order_acquire) == kFree) return true;
  }
  return false;
}

int TileWriter::Queued() const {
  int queued = 0;
  for (const Buffer& buffer : m_buffers) queued += buffer.state.load(std::memory_order_acquire) == kQueued ? 1 : 0;
  return queued;
}

bool TileWriter::Push(const TileTarget& target, const ImageView& image) {
  Buffer* free = nullptr;
  for (Buffer& buffer : m_buffers) {
    if (buffer.state.load(std::memory_order_acquire) == kFree) {
      free = &buffer;
      break;
    }
  }
  if (free == nullptr) return false;
  // Set even when the thread fails to start, so later pushes do not retry and write synchronously
  // instead.
  if (!m_started) {
    m_started = true;
    m_platform = g_platform;
    m_wake = m_platform.createSignal();
    m_thread = m_platform.startThread(&ThreadBody, this);
    if (m_thread == nullptr) LogWarning("Tiles are written on the render thread: no writer thread");
  }

  // Tightly packed rows: the mapped texture goes back to the GPU at once.
  const std::size_t rowBytes = static_cast<std::size_t>(image.width) * BitsPerPixel(image.format) / 8u;
  // A 256-wide 32-bit image gives 1024-byte rows and the view's pitch.
  free->pixels.resize(rowBytes * image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::memcpy(free->pixels.data() + rowBytes * y, image.pixels + image.rowPitch * y, rowBytes);
  }
  free->view = {image.format, image.width, image.height, rowBytes, free->pixels.data()};
  free->target = target;
  // Numbers start at 1 and only grow, so WriteOldest keeps the push order.
  free->order = ++m_pushes;
  free->state.store(kQueued, std::memory_order_release);
  // Without a writer thread, the tile is written and its target told here, on the render thread.
  if (m_thread == nullptr) {
    while (WriteOldest()) {
    }
    return true;
  }
  m_platform.raiseSignal(m_wake);
  return true;
}

void TileWriter::ThreadBody(void* self) {
  TileWriter& writer = *static_cast<TileWriter*>(self);
  for (;;) {
    while (writer.WriteOldest()) {
    }
    // Stopping is checked only after the queue is empty. The wait is bounded, so a missed signal
    // delays a tile by at most a second.
    if (writer.m_stopping.load(std::memory_order_acquire)) break;
    writer.m_platform.waitSignal(writer.m_wake, kIdleWaitMilliseconds);
  }
  while (writer.WriteOldest()) {
  }
}

bool TileWriter::WriteOldest() {
  Buffer* oldest = nullptr;
  for (Buffer& buffer : m_buffers) {
    if (buffer.state.load(std::memory_order_acquire) != kQueued) continue;
    if (oldest == nullptr || buffer.order < oldest->order) oldest = &buffer;
  }
  if (oldest == nullptr) return false;
  Write(*oldest);
  return true;
}

void TileWriter::Write(Buffer& buffer) {
  const Result result = m_save(buffer.view, buffer.target.path);
  // The buffer is free before the target hears of it: by then the render
  // thread may push again.
  const TileTarget target = buffer.target;
  buffer.state.store(kFree, std::memory_order_release);
  ReportTileWrite(target, result);
}
