#pragma once
// How the web map's tiles are encoded. The stitched images stay lossless
// PNG; the tiles are only for looking at, so a lossy format serves them at a
// small part of the bytes.
#include <optional>
#include <string>
#include <string_view>

namespace vmap {

enum class TileFormat { kJpeg, kWebp, kPng };

// JPEG at this quality keeps the ground's colours within a few levels and
// its tiles at about a twentieth of unfiltered PNG's bytes (measured on the
// demo's capture and the benchmark's; see the README).
constexpr TileFormat kDefaultTileFormat = TileFormat::kJpeg;
constexpr int kDefaultTileQuality = 85;

// Deflate's fastest level: on captured ground the files come out about 5%
// larger than at libpng's usual level 6, and are written three times faster.
constexpr int kPngCompression = 1;

// "jpeg", "webp" or "png": the command line's and the manifest's name.
const char* TileFormatName(TileFormat format);
std::optional<TileFormat> TileFormatFromName(std::string_view name);

// The tiles' file name ending, ".jpg", ".webp" or ".png".
const char* TileExtension(TileFormat format);

// libvips' file suffix with the encoder's options, as dzsave takes it.
// PNG tiles are lossless and take no quality.
std::string TileSaveSuffix(TileFormat format, int quality);

}  // namespace vmap
