#pragma once
// How a build speaks: progress that -q silences, what the user must know
// about the result, paths as the messages show them, and the one failure
// its parts throw, which the command catches, words and cleans up after.
#include <filesystem>
#include <stdexcept>
#include <string>

#include "build/build_options.h"

namespace vmap {

class BuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A path as the messages show it: bytes that are not UTF-8 escaped.
std::string Shown(const std::filesystem::path& path);

// Progress, which -q silences.
void Say(const BuildOptions& options, const std::string& line);

// What the user must know about the result, always shown.
void Warn(const std::string& line);

// A failure in words; a disk without space is named as such, whatever
// libvips said about it. `where` is a folder on the disk written to.
std::string WriteFailureText(const std::string& what, const std::filesystem::path& target,
                             const std::filesystem::path& where);

}  // namespace vmap
