#pragma once
// Where a link of the web map looks: its hash, read as the page reads it.
#include <string>

namespace vmap {

// Zooms the page offers are far inside this; a hash beyond it is a mistake.
constexpr int kMaxZoomMagnitude = 30;

// The view's place, read from a hash as the page reads it.
struct ViewPlace {
  std::string map;
  double x = 0.0;
  double z = 0.0;
  int zoom = 0;
};

// `hash` with or without its '#': map, x, z and a whole zoom, each value
// percent-decoded; false with `error` in one line.
bool ParseViewHash(const std::string& hash, ViewPlace& place, std::string& error);

}  // namespace vmap
