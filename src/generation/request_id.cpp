/*
 * Makes request ids. The counter keeps two calls that read the same clock value apart.
 */
#include "generation/request_id.h"

#include <atomic>
#include <chrono>

std::uint64_t NewRequestId() {
  static std::atomic<std::uint64_t> counter{0};
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::uint64_t id = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  // The counter starts at 1 here, so each call mixes in a different value even within one clock
  // tick.
  id ^= (counter.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ull;
  return id;
}
