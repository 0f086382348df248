#pragma once
// A tile written as the library writes one, for tests that need a capture
// larger than a scenario can take: the back buffer's R8G8B8A8 pixels through
// the library's own TGA encoder into "<tile>.partial", renamed when whole.
#include <string>

#include "map_checker.h"

namespace checker {

// `image` is rows of RGB, top first; the tile is opaque, as the simulated
// game's frames are. False with the cause otherwise, and no `.partial` left.
bool WriteLibraryTile(const std::string& path, const Image& image, std::string& error);

}  // namespace checker
