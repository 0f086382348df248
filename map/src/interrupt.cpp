/*
 * Records the first stop signal and kills the registered libvips images. A detached thread waits
 * on the three blocked signals, and a mutex guards the list of images that callers register and
 * unregister.
 */
#include "interrupt.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace vmap {
namespace {

std::atomic<int> g_stopSignal{0};
std::mutex g_killableLock;
std::vector<VipsImage*> g_killable;

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

void WaitForSignals() {
  const sigset_t set = StopSignals();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    int none = 0;
    // Only the first signal is kept, so a SIGTERM after SIGINT still reports SIGINT; each signal
    // kills the registered images again.
    g_stopSignal.compare_exchange_strong(none, signal);
    const std::lock_guard<std::mutex> lock(g_killableLock);
    for (VipsImage* image : g_killable) vips_image_set_kill(image, TRUE);
  }
}

}  // namespace

void StartSignalThread() {
  const sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // It lives as long as the process; nothing waits for it to end.
  std::thread(WaitForSignals).detach();
}

int StopSignal() { return g_stopSignal.load(); }

void RegisterKillable(VipsImage* image) {
  const std::lock_guard<std::mutex> lock(g_killableLock);
  g_killable.push_back(image);
  // Checked under the lock, so an image registered after a signal has arrived is killed at once
  // instead of being missed.
  if (g_stopSignal.load() != 0) vips_image_set_kill(image, TRUE);
}

void UnregisterKillable(VipsImage* image) {
  const std::lock_guard<std::mutex> lock(g_killableLock);
  const auto found = std::find(g_killable.begin(), g_killable.end(), image);
  if (found != g_killable.end()) g_killable.erase(found);
}

}  // namespace vmap
