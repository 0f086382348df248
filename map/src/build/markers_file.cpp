/*
 * Reads the markers file named by --markers whole, parses it, and warns about each marker outside
 * every map's bounds while still returning it. The file's size is checked before any reading, so
 * an oversized file is never loaded.
 */
#include "build/markers_file.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "build/build_messages.h"

namespace vmap {
namespace fs = std::filesystem;
namespace {

// Larger than any markers file a person writes; a bigger file is a mistake.
constexpr std::uintmax_t kMaxMarkersFileBytes = 64u << 20;

}  // namespace

std::vector<Marker> ReadMarkersFile(const fs::path& path, const std::vector<MapFolder>& maps) {
  std::error_code code;
  const std::uintmax_t size = fs::file_size(path, code);
  if (code) throw BuildError("markers file " + Shown(path) + ": " + code.message());
  // 64u << 20 is 64 MiB, the limit the message names.
  if (size > kMaxMarkersFileBytes) throw BuildError("markers file " + Shown(path) + ": larger than 64 MB");
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  // The stream's state after the copy tells whether reading failed.
  if (!file) throw BuildError("markers file " + Shown(path) + ": cannot be read");
  std::vector<Marker> markers;
  std::string error;
  if (!ParseMarkers(text.str(), markers, error)) throw BuildError("markers file " + Shown(path) + ": " + error);
  std::vector<WorldBounds> areas;
  // One area per map, from its geometry; a marker inside any of them raises no warning.
  for (const MapFolder& map : maps) areas.push_back(map.geometry->Bounds());
  for (const std::string& line : MarkersOutside(markers, areas)) Warn("markers file " + Shown(path) + ": " + line);
  return markers;
}

}  // namespace vmap
