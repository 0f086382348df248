#include "build/build_messages.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/utf8_text.h"
#include "platform/file_system.h"

namespace vmap {
namespace fs = std::filesystem;
namespace {

// Below this much free space a failed write is taken as a full disk.
constexpr std::uintmax_t kFullDiskBytes = 1u << 20;

}  // namespace

std::string Shown(const fs::path& path) { return PrintableName(PathText(path)); }

void Say(const BuildOptions& options, const std::string& line) {
  if (!options.quiet) std::fprintf(stderr, "vantorel-map: %s\n", line.c_str());
}

void Warn(const std::string& line) { std::fprintf(stderr, "vantorel-map: %s\n", line.c_str()); }

std::string WriteFailureText(const std::string& what, const fs::path& target, const fs::path& where) {
  // Writers remove their partial files as they fail, so by now the disk may
  // have room again: the causes the writers gave count as much as the room.
  std::error_code code;
  const fs::space_info space = fs::space(where, code);
  bool named = what.find(std::strerror(ENOSPC)) != std::string::npos;
#ifdef EDQUOT  // a quota's end is a full disk to the user; Windows has no such code
  named = named || what.find(std::strerror(EDQUOT)) != std::string::npos;
#endif
  if ((!code && space.available < kFullDiskBytes) || named) {
    return "the disk is full: no room left to write " + Shown(target);
  }
  std::string line = what;
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  for (char& c : line) {
    if (c == '\n') c = ' ';
  }
  return line;
}

}  // namespace vmap
