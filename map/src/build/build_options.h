#pragma once
// What `vantorel-map build` is asked for, as every part of the build reads
// it, and the sizes the build's outputs are cut to.
#include <filesystem>

#include "page/tile_format.h"

namespace vmap {

struct BuildOptions {
  std::filesystem::path input;
  std::filesystem::path output;
  bool force = false;      // replace an existing OUT
  bool keepAlpha = false;  // keep the game's alpha instead of opaque tiles
  bool tiff = false;       // a tiled TIFF for maps too wide for a PNG
  bool bigPng = false;     // a PNG whatever the width
  bool quiet = false;
  bool noSpaceCheck = false;  // build whatever the estimate says
  // Which file places a map whose run.txt and info.txt disagree; at most one.
  bool trustRunFile = false;
  bool trustInfo = false;
  TileFormat tileFormat = kDefaultTileFormat;
  int tileQuality = kDefaultTileQuality;  // jpeg and webp
  std::filesystem::path markers;          // JSON or CSV of labelled points
};

// Widest map that gets a PNG unless asked: wider ones are beyond what most
// viewers and browsers open.
constexpr long long kMaxPngSide = 16384;
constexpr int kWebTileSize = 256;

}  // namespace vmap
