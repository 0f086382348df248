/*
 * Tells whether a folder is one of this tool's builds by reading the "generator" value in its
 * map.json.
 */
#include "capture/own_build.h"

#include <fstream>

#include <nlohmann/json.hpp>

namespace vmap {

bool IsOwnBuild(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code code;
  if (!fs::is_directory(fs::symlink_status(folder, code))) return false;
  const fs::path manifest = folder / "map.json";
  if (!fs::is_regular_file(fs::symlink_status(manifest, code))) return false;
  std::ifstream file(manifest, std::ios::binary);
  // With exceptions off, malformed JSON gives a discarded value that fails is_object, so a broken
  // manifest reads as not ours.
  const nlohmann::json json = nlohmann::json::parse(file, nullptr, false);
  return json.is_object() && json.value("generator", "") == kGeneratorName;
}

}  // namespace vmap
