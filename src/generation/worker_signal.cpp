/*
 * Wraps one platform signal that Prepare creates lazily. Raise and Wait load it with acquire, so
 * they see the handle Prepare stored with release.
 */
#include "generation/worker_signal.h"

#include "base/platform.h"

WorkerSignal::~WorkerSignal() {
  void* signal = m_signal.load(std::memory_order_acquire);
  if (signal != nullptr) g_platform.closeSignal(signal);
}

void WorkerSignal::Prepare() {
  // A relaxed load is enough here, because only the worker calls Prepare.
  if (m_signal.load(std::memory_order_relaxed) == nullptr) {
    m_signal.store(g_platform.createSignal(), std::memory_order_release);
  }
}

void WorkerSignal::Raise() {
  void* signal = m_signal.load(std::memory_order_acquire);
  if (signal != nullptr) g_platform.raiseSignal(signal);
}

void WorkerSignal::Wait(std::uint32_t timeoutMilliseconds) {
  g_platform.waitSignal(m_signal.load(std::memory_order_acquire), timeoutMilliseconds);
}
