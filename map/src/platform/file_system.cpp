#include "platform/file_system.h"

#include <cstdio>

namespace vmap {

std::string SiblingName(const std::string& name, const std::string& tail, std::size_t reserve) {
  const std::string whole = "." + name + tail;
  if (whole.size() + reserve <= kMaxNameBytes) return whole;
  // FNV-1a: small, and spread enough to tell two long names apart.
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  char hex[24];
  const std::size_t hexBytes =
      static_cast<std::size_t>(std::snprintf(hex, sizeof hex, "~%016llx", static_cast<unsigned long long>(hash)));
  const std::size_t room = kMaxNameBytes - reserve - tail.size() - 1 - hexBytes;
  std::size_t keep = room < name.size() ? room : name.size();
  // Never half a character: back off continuation bytes.
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xc0) == 0x80) --keep;
  // Appended one by one: GCC 12 at -O3 takes the chain of + for overlapping
  // copies (-Wrestrict).
  std::string sibling = ".";
  sibling.append(name, 0, keep);
  sibling.append(hex, hexBytes);
  sibling.append(tail);
  return sibling;
}

}  // namespace vmap
