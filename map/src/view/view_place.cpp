/*
 * Reads a web map link's hash into a ViewPlace by splitting it on '&', percent-decoding each value
 * and keeping map, x, z and zoom. Parts without '=' and unknown keys are skipped, and a repeated
 * key overwrites the earlier one. It stops with a one-line error at the first bad number, or when
 * any of the four is missing.
 */
#include "view/view_place.h"

#include <cctype>
#include <cmath>
#include <sstream>

namespace vmap {
namespace {

// Accepts only when stod consumes the whole text and the result is finite, so "12abc" (2 of 5
// characters used) and "inf" both fail; overflow throws and fails too.
bool ParseNumber(const std::string& text, double& value) {
  if (text.empty()) return false;
  std::size_t used = 0;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    return false;
  }
  return used == text.size() && std::isfinite(value);
}

// A '%' not followed by two hex digits is kept literally, and '+' becomes a space.
std::string Decode(const std::string& text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      decoded += text[i] == '+' ? ' ' : text[i];
    }
  }
  return decoded;
}

}  // namespace

bool ParseViewHash(const std::string& hash, ViewPlace& place, std::string& error) {
  std::string text = hash;
  if (!text.empty() && text[0] == '#') text.erase(0, 1);
  bool haveMap = false, haveX = false, haveZ = false, haveZoom = false;
  std::stringstream parts(text);
  std::string part;
  while (std::getline(parts, part, '&')) {
    const std::size_t equals = part.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = part.substr(0, equals);
    const std::string value = Decode(part.substr(equals + 1));
    double number = 0.0;
    if (key == "map") {
      place.map = value;
      haveMap = !value.empty();
    } else if (key == "x" || key == "z") {
      if (!ParseNumber(value, number)) {
        error = "the hash's " + key + " is not a number: " + value;
        return false;
      }
      (key == "x" ? place.x : place.z) = number;
      (key == "x" ? haveX : haveZ) = true;
    } else if (key == "zoom") {
      // Whole numbers within 30 either way only, so "1.5" and "31" fail and the int cast cannot
      // overflow.
      if (!ParseNumber(value, number) || number != std::floor(number) || std::fabs(number) > kMaxZoomMagnitude) {
        error = "the hash's zoom is not a whole number within " + std::to_string(kMaxZoomMagnitude) + ": " + value;
        return false;
      }
      place.zoom = static_cast<int>(number);
      haveZoom = true;
    }
  }
  // Keys may come in any order, but all four are required.
  if (!(haveMap && haveX && haveZ && haveZoom)) {
    error = "the hash needs map, x, z and zoom, as the web map writes it: #map=map1&x=-450.00&z=120.00&zoom=1";
    return false;
  }
  return true;
}

}  // namespace vmap
