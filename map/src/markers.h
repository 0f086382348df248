#pragma once
// Labelled world points for the web map, read from a file the user gives
// `build --markers`: a JSON array of {"x", "z", "label"}, or CSV with the
// header x,z,label (RFC 4180: quoted fields may hold commas, quotes as "",
// and line breaks). The web page's pins export the same JSON.
#include <string>
#include <string_view>
#include <vector>

namespace vmap {

struct Marker {
  double x = 0.0;
  double z = 0.0;
  std::string label;
};

// Bounds on what a markers file may hold, so a wrong file fails with a
// reason instead of filling the page.
constexpr std::size_t kMaxMarkers = 100000;
constexpr std::size_t kMaxMarkerLabel = 1000;  // bytes

// JSON when the text's first character past white space (and a UTF-8 byte
// order mark) is '[', CSV otherwise. On failure returns false with an error
// naming the marker (1-based) or the CSV line.
bool ParseMarkers(std::string_view text, std::vector<Marker>& markers, std::string& error);

}  // namespace vmap
