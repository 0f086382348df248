/*
 * Keeps each tile format's command-line name and file ending in one table that every lookup walks.
 * The save suffix is built from the ending: PNG gets a fixed deflate level and all row filters,
 * while JPEG and WebP get the given quality, so JPEG at 85 gives ".jpg[Q=85]".
 */
#include "page/tile_format.h"

namespace vmap {
namespace {

struct FormatNames {
  TileFormat format;
  const char* name;
  const char* extension;
};

constexpr FormatNames kFormats[] = {
    {TileFormat::kJpeg, "jpeg", ".jpg"},
    {TileFormat::kWebp, "webp", ".webp"},
    {TileFormat::kPng, "png", ".png"},
};

const FormatNames& NamesOf(TileFormat format) {
  for (const FormatNames& names : kFormats) {
    if (names.format == format) return names;
  }
  // A value found in no row falls back to the first row, JPEG, so the name and ending are never
  // null.
  return kFormats[0];
}

}  // namespace

const char* TileFormatName(TileFormat format) { return NamesOf(format).name; }

const char* TileExtension(TileFormat format) { return NamesOf(format).extension; }

std::optional<TileFormat> TileFormatFromName(std::string_view name) {
  for (const FormatNames& names : kFormats) {
    if (name == names.name) return names.format;
  }
  return std::nullopt;
}

std::string TileSaveSuffix(TileFormat format, int quality) {
  const std::string extension = TileExtension(format);
  if (format == TileFormat::kPng) {
    // libvips 8.14 writes PNG rows unfiltered unless asked; filtered rows
    // of captured ground deflate to a fraction.
    return extension + "[compression=" + std::to_string(kPngCompression) + ",filter=all]";
  }
  return extension + "[Q=" + std::to_string(quality) + "]";
}

}  // namespace vmap
