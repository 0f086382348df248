#pragma once
// How the writer thread saves one tile: its path printed on the console
// (plain, as a list of the files written), the TGA written through the
// durable write, and a failure that costs only this tile logged. A failure
// that stops the run (a full disk, a folder gone, access denied) is told
// once, by the run.
#include <string>

#include "base/result.h"
#include "texture/image.h"

Result SaveTile(const ImageView& image, const std::string& path);
