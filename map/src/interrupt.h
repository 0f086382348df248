#pragma once
// Stopping a build on SIGINT, SIGTERM or SIGHUP: the signals are taken by a
// thread of their own (never by a handler), which records the signal and
// kills the libvips pipelines being written, so the build fails fast, cleans
// up and exits with 128 + the signal.
#include <vips/vips.h>

namespace vmap {

// Blocks the three signals in the calling thread, and so in every thread it
// starts later, and starts the thread that waits for them. Call once, before
// libvips starts its workers.
void StartSignalThread();

// The signal that asked the build to stop, 0 while none has.
int StopSignal();

// While registered, an image is killed when a stop signal arrives (and at
// once when one already has).
void RegisterKillable(VipsImage* image);
void UnregisterKillable(VipsImage* image);

// Registers an image for as long as it lives in scope.
class KillableImage {
 public:
  explicit KillableImage(VipsImage* image) : m_image(image) { RegisterKillable(m_image); }
  ~KillableImage() { UnregisterKillable(m_image); }
  KillableImage(const KillableImage&) = delete;
  KillableImage& operator=(const KillableImage&) = delete;

 private:
  VipsImage* m_image;
};

}  // namespace vmap
