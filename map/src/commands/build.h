#pragma once
// `vantorel-map build`: stitched images, the manifest and the web map of
// every map folder under FOLDER, built in a temporary folder beside OUT and
// renamed to OUT only once everything is written.
#include <filesystem>
#include <string>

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

// Returns the exit status: 0 when every map folder was complete and built; 1
// when anything was missing, skipped or refused (what could be built is
// still written), or nothing could be built (nothing left at OUT); 2 for a
// usage error (OUT overlapping the capture, OUT not ours to replace); 128 +
// the signal when SIGINT, SIGTERM or SIGHUP stopped it (nothing left).
int RunBuild(const BuildOptions& options);
// The same; `published` tells whether OUT was written (a build that skipped
// some maps is written too).
int RunBuild(const BuildOptions& options, bool& published);

// The bare form (bare_form.h): builds `folder` into FOLDER-map beside it,
// replacing an earlier build of ours there as --force would and refusing
// anything else there. `index` is the web map's page once written, empty
// otherwise. The exit status is RunBuild's.
int RunBareBuild(const std::filesystem::path& folder, std::filesystem::path& index);

}  // namespace vmap
