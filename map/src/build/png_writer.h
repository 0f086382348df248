#pragma once
// The stitched image's PNG, deflated on several threads. A PNG's image data
// is one zlib stream, but deflate can be cut into slices of rows: each slice
// is raw deflate primed with the last 32 KiB of the input before it and ended
// with a sync flush (the last with the final block), so the slices joined in
// order, between a zlib header and the Adler-32 of the whole input combined
// from the slices', are the stream one thread would have written, give or
// take a few bytes per slice. Rows come from libvips a strip at a time, so
// only the slices being deflated are ever held.
#include <cstddef>
#include <filesystem>
#include <string>

#include <vips/vips8>

#include "base/step_result.h"

namespace vmap {

struct PngWriteSettings {
  int level = 1;  // deflate level, 0 to 9
  int threads = 2;
  // Filtered rows per slice, in bytes: a slice is at least one row. Each
  // slice costs a fresh deflate state primed with 32 KiB and a flush of a
  // few bytes; the slices waiting to be written stay small beside libvips'
  // strips.
  std::size_t sliceBytes = 1u << 20;
};

// How a write ended: `step` is empty when the file is at its name.
using PngWriteResult = StepResult;

// Writes `image` (8-bit, 1 to 4 bands: grey, grey and alpha, RGB, RGBA) as a
// non-interlaced PNG with no row filter. The file is written under a
// temporary name beside `path` and renamed once it is whole; on failure
// nothing is left.
PngWriteResult WritePngInParallel(vips::VImage image, const std::filesystem::path& path,
                                  const PngWriteSettings& settings);

}  // namespace vmap
