/*
 * Keeps the first stop signal and a list of images to kill, the list guarded by one lock.
 * RecordStop sets the signal before it takes the lock, and RegisterKillable reads the signal under
 * that lock, so an image registered during a stop is either killed there or found in the list.
 */
#include "platform/interrupt.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace vmap {
namespace {

std::atomic<int> g_stopSignal{0};
std::mutex g_killableLock;
std::vector<VipsImage*> g_killable;

}  // namespace

void RecordStop(int signal) {
  int none = 0;
  // Swaps only when the value is 0, so a later request never replaces the first.
  g_stopSignal.compare_exchange_strong(none, signal);
  const std::lock_guard<std::mutex> lock(g_killableLock);
  for (VipsImage* image : g_killable) vips_image_set_kill(image, TRUE);
}

int StopSignal() { return g_stopSignal.load(); }

void RegisterKillable(VipsImage* image) {
  const std::lock_guard<std::mutex> lock(g_killableLock);
  g_killable.push_back(image);
  if (g_stopSignal.load() != 0) vips_image_set_kill(image, TRUE);
}

void UnregisterKillable(VipsImage* image) {
  const std::lock_guard<std::mutex> lock(g_killableLock);
  const auto found = std::find(g_killable.begin(), g_killable.end(), image);
  if (found != g_killable.end()) g_killable.erase(found);
}

}  // namespace vmap
