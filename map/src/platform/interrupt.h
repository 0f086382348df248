#pragma once
// Stopping a build when the user asks: on Linux SIGINT, SIGTERM or SIGHUP.
// The request is taken by a thread of its own (never in a signal handler),
// which records it and kills the libvips pipelines being written, so the
// build fails fast, cleans up and exits with 128 + the signal.
#include <vips/vips.h>

namespace vmap {

// Starts the thread that waits for the stop requests; the calling thread,
// and every thread it starts later, no longer takes them. Call once, before
// libvips starts its workers. (posix/interrupt_posix.cpp and its kin.)
void StartSignalThread();

// The signal that asked the build to stop, 0 while none has.
int StopSignal();

// The name of a stop signal, "SIGINT"; "a signal" for any other.
const char* StopSignalName(int signal);

// Called by the waiting thread for every request: the first one is kept
// and every registered image is killed.
void RecordStop(int signal);

// While registered, an image is killed when a stop request arrives (and at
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
