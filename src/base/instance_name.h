#pragma once
// The named object a running copy of the library holds in its process: a
// second copy under any file name finds it and stays idle, and vantorel-load
// finds it to say the library is there already.
#include <cstdint>
#include <cstdio>

constexpr std::size_t kInstanceNameSize = 64;

inline void InstanceObjectName(std::uint32_t processId, char (&name)[kInstanceNameSize]) {
  std::snprintf(name, sizeof name, "Local\\Vantorel-%lu", static_cast<unsigned long>(processId));
}
