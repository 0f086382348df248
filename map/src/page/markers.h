#pragma once
// Labelled world points for the web map, read from a file the user gives
// `build --markers`: a JSON array of {"x", "z", "label"} with an optional
// "kind" and "color", or CSV with the header x,z,label (and optionally kind
// and color columns; RFC 4180: quoted fields may hold commas, quotes as "",
// and line breaks). The web page's pins export the same JSON. Both forms
// report a problem in the same words, after "marker N" (JSON) or "line L,
// marker N" (CSV).
#include <string>
#include <string_view>
#include <vector>

#include "capture/geometry.h"

namespace vmap {

struct Marker {
  double x = 0.0;
  double z = 0.0;
  std::string label;
  std::string kind;   // free text; the page gives each kind a layer
  std::string color;  // "#rgb" or "#rrggbb", or empty
};

// Bounds on what a markers file may hold, so a wrong file fails with a
// reason instead of filling the page.
constexpr std::size_t kMaxMarkers = 100000;
constexpr std::size_t kMaxMarkerLabel = 1000;  // bytes
constexpr std::size_t kMaxMarkerKind = 100;    // bytes
// Far beyond any game world; a larger coordinate is a mistake in the file.
constexpr double kMaxMarkerCoordinate = 1e9;

// JSON when the text's first character past white space (and a UTF-8 byte
// order mark) is '[', CSV otherwise. On failure returns false with an error
// naming the marker (1-based) or the CSV line.
bool ParseMarkers(std::string_view text, std::vector<Marker>& markers, std::string& error);

// One line for each marker that lies outside every one of `areas`, naming
// it (the first 20, then how many more); the build warns with them and goes
// on.
std::vector<std::string> MarkersOutside(const std::vector<Marker>& markers, const std::vector<WorldBounds>& areas);

}  // namespace vmap
