#include "commands/build.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "build/build_estimate.h"
#include "build/png_writer.h"
#include "build/stitch.h"
#include "capture/map_folder.h"
#include "capture/pyramid.h"
#include "commands/bare_form.h"
#include "page/manifest.h"
#include "page/tile_format.h"
#include "page/web_assets.h"
#include "platform/desktop.h"
#include "platform/file_system.h"
#include "platform/interrupt.h"
#include "platform/output_lock.h"

namespace vmap {
namespace fs = std::filesystem;
namespace {

// Below this much free space a failed write is taken as a full disk.
constexpr std::uintmax_t kFullDiskBytes = 1u << 20;

class BuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A path as the messages show it: bytes that are not UTF-8 escaped.
std::string Shown(const fs::path& path) { return PrintableName(PathText(path)); }

// Progress, which -q silences.
void Say(const BuildOptions& options, const std::string& line) {
  if (!options.quiet) std::fprintf(stderr, "vantorel-map: %s\n", line.c_str());
}

// What the user must know about the result, always shown.
void Warn(const std::string& line) { std::fprintf(stderr, "vantorel-map: %s\n", line.c_str()); }

void WriteFile(const fs::path& path, std::string_view content) {
  std::ofstream file(path, std::ios::binary);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  file.close();
  if (!file) throw BuildError("cannot write " + Shown(path));
}

// The temporary folders beside OUT are this and six characters that make
// it unique.
constexpr std::size_t kUniqueCharacters = 6;
std::string TemporaryPrefix(const fs::path& target, const char* kind) {
  return SiblingName(target.filename().string(), std::string(".") + kind + "-", kUniqueCharacters);
}

// A fresh folder beside `target`, named after it, that only we use.
fs::path MakeTemporaryBeside(const fs::path& target, const char* kind) {
  fs::path made;
  const StepResult result = MakeUniqueFolder(target.parent_path(), TemporaryPrefix(target, kind), made);
  if (!result.Ok()) throw BuildError("cannot make a folder beside " + Shown(target) + ": " + result.cause);
  return made;
}

// Larger than any markers file a person writes; a bigger file is a mistake.
constexpr std::uintmax_t kMaxMarkersFileBytes = 64u << 20;

std::vector<Marker> ReadMarkers(const fs::path& path) {
  std::error_code code;
  const std::uintmax_t size = fs::file_size(path, code);
  if (code) throw BuildError("markers file " + Shown(path) + ": " + code.message());
  if (size > kMaxMarkersFileBytes) throw BuildError("markers file " + Shown(path) + ": larger than 64 MB");
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  if (!file) throw BuildError("markers file " + Shown(path) + ": cannot be read");
  std::vector<Marker> markers;
  std::string error;
  if (!ParseMarkers(text.str(), markers, error)) throw BuildError("markers file " + Shown(path) + ": " + error);
  return markers;
}

// The level's name is its folder under Vantorel: FOLDER itself, or FOLDER's
// parent when FOLDER is one map folder.
std::string LevelName(const fs::path& input, const std::vector<MapFolder>& maps) {
  fs::path level = fs::absolute(input).lexically_normal();
  if (level.filename().empty()) level = level.parent_path();
  std::error_code code;
  if (maps.size() == 1 && fs::equivalent(maps[0].path, input, code)) level = level.parent_path();
  return PrintableName(level.filename().string());
}

// When the capture was taken: run.txt's modification time, else info.txt's.
std::string CaptureTime(const MapFolder& map) {
  std::error_code code;
  for (const char* name : {"run.txt", "info.txt"}) {
    const fs::file_time_type written = fs::last_write_time(map.path / name, code);
    if (code) continue;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
    const std::string text = UtcTimeText(seconds);
    if (!text.empty()) return text;
  }
  return "";
}

// The web page's background, #202020: the padding of the edge tiles and
// what JPEG tiles show where a tile is missing, so both look like the page.
constexpr double kPageGrey = 32;

// The stitched PNG's deflate threads beside the web tiles' libvips threads.
// Deflate takes about 70% of a build's CPU (21.8 of 30.3 s on the benchmark's
// 16 x 16 tiles of 1080 px, the three deflate threads 7.2 to 7.4 s each) and
// reading the tiles and cutting the web tiles the rest; with the cores
// shared per thread, half as many deflate threads again as libvips has give
// the PNG its share while both run, and the whole machine once the tiles are
// done.
PngWriteSettings PngSettings() {
  PngWriteSettings settings;
  settings.level = kPngCompression;
  settings.threads = std::max(1, (3 * vips_concurrency_get() + 1) / 2);
  return settings;
}

// dzsave writes <zoom>/<y>/<x>.<ext> with zoom 0 its smallest level; the web
// map wants the pyramid's first level at zoom 0 and each further level of
// detail at the next, so the folders are renamed to the page's zooms.
void SaveWebTiles(vips::VImage image, const BuildOptions& options, const fs::path& pyramidFolder, int level,
                  bool withSmaller, int& minZoom, const std::string& label) {
  const fs::path scratch = pyramidFolder / (".dz" + std::to_string(level));
  // JPEG has no alpha: missing tiles take the page's colour, not black.
  if (options.tileFormat == TileFormat::kJpeg && image.bands() == 4) {
    image =
        image.flatten(vips::VImage::option()->set("background", std::vector<double>{kPageGrey, kPageGrey, kPageGrey}));
  }
  // Tiles at the image's edge are padded with the page's background colour,
  // so the padding is invisible.
  const std::vector<double> background =
      image.bands() == 4 ? std::vector<double>{0, 0, 0, 0} : std::vector<double>{kPageGrey, kPageGrey, kPageGrey};
  if (!options.quiet) ReportProgress(image, label);
  const KillableImage killable(image.get_image());
  image.dzsave(PathText(scratch).c_str(),
               vips::VImage::option()
                   ->set("layout", VIPS_FOREIGN_DZ_LAYOUT_GOOGLE)
                   ->set("tile_size", kWebTileSize)
                   ->set("overlap", 0)
                   ->set("suffix", TileSaveSuffix(options.tileFormat, options.tileQuality).c_str())
                   ->set("background", background)
                   ->set("depth", withSmaller ? VIPS_FOREIGN_DZ_DEPTH_ONETILE : VIPS_FOREIGN_DZ_DEPTH_ONE));
  int deepest = -1;
  for (const auto& entry : fs::directory_iterator(scratch)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory() && !name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
      deepest = std::max(deepest, std::stoi(name));
    }
  }
  if (deepest < 0) throw BuildError("libvips wrote no web tiles into " + Shown(scratch));
  for (int zoom = deepest; zoom >= (withSmaller ? 0 : deepest); --zoom) {
    const int pageZoom = level - (deepest - zoom);
    fs::rename(scratch / std::to_string(zoom), pyramidFolder / std::to_string(pageZoom));
    minZoom = std::min(minZoom, pageZoom);
  }
  fs::remove_all(scratch);
}

// The map folders that can be built, each scanned with the user's trust;
// every folder left out, and every one with something wrong, is told on
// stderr and marks the build as not whole.
std::vector<MapFolder> ScanBuildableMaps(const BuildOptions& options, bool& whole) {
  const FolderList list = FindMapFolders(options.input);
  for (const std::string& problem : list.problems) Warn(problem);
  whole = list.problems.empty();
  std::vector<MapFolder> maps;
  for (const fs::path& folder : list.folders) {
    MapFolder map = ScanMapFolder(
        folder, options.trustRunFile ? Trust::kRunFile : (options.trustInfo ? Trust::kInfo : Trust::kAgreed));
    std::string why;
    if (!map.Buildable(why)) {
      whole = false;
      std::error_code code;
      if (!map.infoRead && !fs::exists(fs::symlink_status(folder / kInfoFileName, code)) &&
          !fs::exists(fs::symlink_status(folder / kRunFileName, code))) {
        Warn("skipping " + Shown(folder) + ": not a map folder (no info.txt)");
      } else {
        Warn("skipping " + Shown(folder) + ": " + why);
      }
      continue;
    }
    // Its stitched image is named after it: ".png" and ".tif" both add 4.
    if (map.name.size() + 4 > kMaxNameBytes) {
      whole = false;
      Warn("skipping " + Shown(folder) + ": its name is too long to name its image (at most " +
           std::to_string(kMaxNameBytes - 4) + " bytes)");
      continue;
    }
    if (!map.Complete()) {
      whole = false;
      for (const std::string& line : DescribeMapFolder(map)) Warn(line);
    }
    maps.push_back(std::move(map));
  }
  return maps;
}

// What the estimate needs of each map: the stitched image has an alpha
// band when asked or when a tile is missing.
std::vector<MapShape> MapShapes(const std::vector<MapFolder>& maps, bool keepAlpha) {
  std::vector<MapShape> shapes;
  for (const MapFolder& map : maps) {
    const bool anyMissing = map.CountTiles(TileState::kPresent) != static_cast<int>(map.tiles.size());
    shapes.push_back({map.geometry->cells, map.geometry->tileSide, keepAlpha || anyMissing ? 4 : 3});
  }
  return shapes;
}

// Builds the scanned `maps` into `staging`.
void Build(const BuildOptions& options, const std::vector<MapFolder>& maps, const fs::path& staging) {
  std::vector<PyramidMember> members;
  for (const MapFolder& map : maps) {
    members.push_back(
        {map.name, *map.geometry, map.run ? RequestIdText(map.run->requestId) : "", map.run ? map.run->level : -1});
  }
  const std::vector<Pyramid> pyramids = GroupPyramids(members);

  Manifest manifest;
  if (!options.markers.empty()) {
    manifest.markers = ReadMarkers(options.markers);
    std::vector<WorldBounds> areas;
    for (const MapFolder& map : maps) areas.push_back(map.geometry->Bounds());
    for (const std::string& line : MarkersOutside(manifest.markers, areas)) {
      Warn("markers file " + Shown(options.markers) + ": " + line);
    }
  }
  manifest.level = LevelName(options.input, maps);
  manifest.tileSize = kWebTileSize;
  manifest.tileFormat = options.tileFormat;
  manifest.tileQuality = options.tileQuality;
  manifest.maps.resize(maps.size());
  fs::create_directories(staging / "tiles");
  for (std::size_t p = 0; p < pyramids.size(); ++p) {
    ManifestPyramid pyramid;
    pyramid.request = pyramids[p].request;
    pyramid.tiles = "tiles/" + std::to_string(p);
    const fs::path tileFolder = staging / pyramid.tiles;
    fs::create_directories(tileFolder);
    for (std::size_t level = 0; level < pyramids[p].members.size(); ++level) {
      if (StopSignal() != 0) throw BuildError("stopped");
      const MapFolder& map = maps[pyramids[p].members[level]];
      const MapGeometry& g = *map.geometry;
      ManifestMap& entry = manifest.maps[pyramids[p].members[level]];
      entry.name = map.name;
      entry.geometry = g;
      entry.fromRun = map.geometryFromRun;
      entry.request = map.run ? RequestIdText(map.run->requestId) : "";
      entry.pyramid = static_cast<int>(p);
      entry.level = static_cast<int>(level);
      entry.levels = static_cast<int>(pyramids[p].members.size());
      entry.width = entry.height = g.ImageSide();
      entry.captured = CaptureTime(map);
      for (const TileFile& tile : map.tiles) {
        if (tile.state == TileState::kMissing) entry.missingTiles.push_back(tile.path.filename().string());
      }
      pyramid.maps.push_back(map.name);
      if (!entry.missingTiles.empty()) {
        Warn(map.name + ": " + std::to_string(entry.missingTiles.size()) +
             " tiles missing, left transparent in its image");
      }

      // The stitched image and the web tiles each pull their own pipeline
      // from the tiles, at the same time: the PNG encoder works on one
      // thread, and would otherwise leave the other cores idle.
      // Both pipelines read the same tiles; a read that failed fails the
      // level, whether or not libvips passed the error on.
      const auto readFailures = std::make_shared<TileReadFailures>();
      std::function<void()> writeImage;
      const std::string size = std::to_string(g.ImageSide()) + " x " + std::to_string(g.ImageSide()) + " px";
      if (g.ImageSide() <= kMaxPngSide || options.bigPng) {
        entry.image = map.name + ".png";
        Say(options, map.name + ": stitching " + std::to_string(map.tiles.size()) + " tiles into " + *entry.image +
                         " (" + size + ")");
        writeImage = [&, file = staging / *entry.image, label = *entry.image] {
          vips::VImage image = StitchMap(map, options.keepAlpha, readFailures);
          if (!options.quiet) ReportProgress(image, label);
          const KillableImage killable(image.get_image());
          const PngWriteResult result = WritePngInParallel(image, file, PngSettings());
          if (!result.Ok()) throw BuildError(Shown(file) + ": " + result.step + ": " + result.cause);
        };
      } else if (options.tiff) {
        entry.image = map.name + ".tif";
        Warn(map.name + ": " + size + " is wider than " + std::to_string(kMaxPngSide) + " px, writing the tiled TIFF " +
             *entry.image);
        writeImage = [&, file = staging / *entry.image, label = *entry.image] {
          vips::VImage image = StitchMap(map, options.keepAlpha, readFailures);
          if (!options.quiet) ReportProgress(image, label);
          const KillableImage killable(image.get_image());
          image.tiffsave(PathText(file).c_str(), vips::VImage::option()
                                                     ->set("tile", true)
                                                     ->set("tile_width", kWebTileSize)
                                                     ->set("tile_height", kWebTileSize)
                                                     ->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE)
                                                     ->set("bigtiff", true));
        };
      } else {
        Warn(map.name + ": " + size + " is wider than " + std::to_string(kMaxPngSide) +
             " px: no stitched image (--tiff writes a tiled TIFF, --big-png a PNG); web tiles only");
      }
      std::string imageError;
      std::thread imageWriter;
      if (writeImage) {
        imageWriter = std::thread([&] {
          try {
            writeImage();
          } catch (const std::exception& error) {
            imageError = error.what();
          }
        });
      }
      Say(options, map.name + ": web tiles for zoom " + std::to_string(level));
      try {
        SaveWebTiles(StitchMap(map, options.keepAlpha, readFailures), options, tileFolder, static_cast<int>(level),
                     level == 0, pyramid.minZoom, map.name + " web tiles");
      } catch (const std::exception& error) {
        // Both failures are kept: a full disk may show in either.
        if (imageWriter.joinable()) imageWriter.join();
        throw BuildError(std::string(error.what()) + (imageError.empty() ? "" : "; " + imageError));
      }
      if (imageWriter.joinable()) imageWriter.join();
      if (!imageError.empty()) throw BuildError(imageError);
      if (const std::string failed = readFailures->First(); !failed.empty()) throw BuildError(failed);
      pyramid.maxZoom = static_cast<int>(level);
    }
    manifest.pyramids.push_back(pyramid);
  }

  const nlohmann::json json = ManifestToJson(manifest);
  WriteFile(staging / "map.json", json.dump(2) + "\n");
  WriteFile(staging / "map.js", ManifestScript(json));
  WriteFile(staging / "index.html", web::kIndexHtml);
  fs::create_directories(staging / "leaflet");
  for (const web::WebFile& file : web::kLeafletFolder) WriteFile(staging / "leaflet" / file.name, file.text);
}

// The folders a build reads: the input and every map folder under it.
std::vector<fs::path> CaptureFolders(const fs::path& input) {
  std::vector<fs::path> folders = {input};
  for (const fs::path& folder : FindMapFolders(input).folders) folders.push_back(folder);
  return folders;
}

// Whether `inner` is `outer` or lies inside it, through links.
bool Within(const fs::path& outer, const fs::path& inner) {
  std::error_code code;
  const fs::path a = fs::weakly_canonical(fs::absolute(outer), code);
  if (code) return false;
  const fs::path b = fs::weakly_canonical(fs::absolute(inner), code);
  if (code) return false;
  auto ai = a.begin(), bi = b.begin();
  for (; ai != a.end() && !ai->empty(); ++ai, ++bi) {
    if (bi == b.end() || *ai != *bi) return false;
  }
  return true;
}

// Why `root` cannot be removed whole, empty when it can: a folder of
// another file system or mount inside it (removing would cross into it), or
// a map folder of a capture.
std::string WhyNotRemovable(const fs::path& root) {
  MountId rootMount;
  if (!ReadMountId(root, rootMount)) return Shown(root) + " cannot be examined";
  std::error_code code;
  fs::recursive_directory_iterator entries(root, code);
  for (; !code && entries != fs::recursive_directory_iterator(); entries.increment(code)) {
    const fs::path& path = entries->path();
    const std::string name = path.filename().string();
    if (entries->is_symlink()) continue;
    if (entries->is_directory()) {
      MountId mount;
      if (!ReadMountId(path, mount)) return Shown(path) + " cannot be examined";
      if (!(mount == rootMount)) return Shown(path) + " is another file system or mount";
    } else if (name == kInfoFileName || name == kRunFileName) {
      return Shown(path.parent_path()) + " is a map folder of a capture";
    }
  }
  if (code) return Shown(root) + " cannot be listed (" + code.message() + ")";
  return "";
}

// A level folder as the user's system names it.
std::string LevelFolderExample() { return WindowsNames() ? "Vantorel\\<level>" : "Vantorel/<level>"; }

int Usage(const std::string& line) {
  Warn(line);
  return 2;
}

// An existing OUT is replaced only when asked and only when it is ours.
int CheckReplace(const BuildOptions& options, const fs::path& target) {
  std::error_code code;
  if (!fs::exists(fs::symlink_status(target, code))) return 0;
  if (!options.force) return Usage(Shown(target) + " exists (--force replaces an earlier build)");
  if (!IsOwnBuild(target)) {
    return Usage(Shown(target) + " is not a folder vantorel-map built (no map.json of ours): --force replaces " +
                 "only those");
  }
  if (const std::string why = WhyNotRemovable(target); !why.empty()) {
    return Usage("--force does not replace " + Shown(target) + ": " + why);
  }
  return 0;
}

// The arguments' own faults, each exit 2 with one line; `target` is OUT as
// an absolute path.
int CheckUsage(const BuildOptions& options, fs::path& target) {
  std::error_code code;
  if (options.output.empty()) return Usage("-o needs a folder name");
  if (options.trustRunFile && options.trustInfo) {
    return Usage("--trust-run-file and --trust-info exclude each other");
  }
  if (!fs::is_directory(options.input, code)) {
    return Usage(Shown(options.input) + " is not a folder" + (code ? " (" + code.message() + ")" : ""));
  }
  const fs::path output = fs::absolute(options.output).lexically_normal();
  target = output.filename().empty() ? output.parent_path() : output;
  // Never written over, into or around what it reads, --force or not.
  for (const fs::path& folder : CaptureFolders(options.input)) {
    if (Within(target, folder) || Within(folder, target)) {
      return Usage(Shown(target) + " overlaps the capture folder " + Shown(folder) +
                   "; choose an output folder outside the capture");
    }
  }
  if (!fs::is_directory(target.parent_path(), code)) {
    return Usage(Shown(target) + ": its folder " + Shown(target.parent_path()) + " does not exist");
  }
  return CheckReplace(options, target);
}

// Puts the finished build at `target`, replacing an earlier build of ours.
void Publish(const fs::path& staging, const fs::path& target) {
  std::error_code code;
  if (!fs::exists(fs::symlink_status(target, code))) {
    fs::rename(staging, target);
    return;
  }
  const fs::path old = MakeTemporaryBeside(target, "replaced");
  fs::rename(target, old / "build");
  try {
    fs::rename(staging, target);
  } catch (...) {
    fs::rename(old / "build", target, code);
    fs::remove_all(old, code);
    throw;
  }
  fs::remove_all(old, code);
}

// Bytes of the regular files under `root`.
std::uintmax_t BytesUnder(const fs::path& root) {
  std::uintmax_t bytes = 0;
  std::error_code code;
  fs::recursive_directory_iterator entries(root, code);
  for (; !code && entries != fs::recursive_directory_iterator(); entries.increment(code)) {
    std::error_code sizeError;
    if (entries->is_regular_file(sizeError)) bytes += entries->file_size(sizeError);
  }
  return bytes;
}

// What a build of the same OUT that was killed (SIGKILL, a power cut) left
// beside it. Called with the lock held: no live build owns any of it.
void RemoveLeftovers(const fs::path& target, long lockProcess) {
  if (lockProcess != 0) {
    Warn("took over the lock of process " + std::to_string(lockProcess) + ", which no longer runs");
  }
  std::vector<fs::path> leftovers;
  for (const char* kind : {"building", "replaced"}) {
    const std::string prefix = TemporaryPrefix(target, kind);
    std::error_code code;
    fs::directory_iterator entries(target.parent_path(), code);
    for (; !code && entries != fs::directory_iterator(); entries.increment(code)) {
      const std::string name = entries->path().filename().string();
      std::error_code kindError;
      if (name.size() == prefix.size() + kUniqueCharacters && name.compare(0, prefix.size(), prefix) == 0 &&
          entries->is_directory(kindError) && !entries->is_symlink(kindError)) {
        leftovers.push_back(entries->path());
      }
    }
  }
  for (const fs::path& leftover : leftovers) {
    if (const std::string why = WhyNotRemovable(leftover); !why.empty()) {
      Warn("left " + Shown(leftover) + " of a stopped build in place: " + why);
      continue;
    }
    const std::uintmax_t bytes = BytesUnder(leftover);
    std::error_code code;
    fs::remove_all(leftover, code);
    Warn((code ? "cannot remove " : "removed ") + Shown(leftover) + " (" + SizeText(static_cast<long long>(bytes)) +
         "), left by a build that was stopped" + (code ? ": " + code.message() : ""));
  }
}

// A failure in words; a disk without space is named as such, whatever
// libvips said about it.
std::string WriteFailureText(const std::string& what, const fs::path& target, const fs::path& where) {
  // Writers remove their partial files as they fail, so by now the disk may
  // have room again: the causes the writers gave count as much as the room.
  std::error_code code;
  const fs::space_info space = fs::space(where, code);
  bool named = what.find(std::strerror(ENOSPC)) != std::string::npos;
#ifdef EDQUOT  // a quota's end is a full disk to the user; Windows has no such code
  named = named || what.find(std::strerror(EDQUOT)) != std::string::npos;
#endif
  if ((!code && space.available < kFullDiskBytes) || named) {
    return "ENOSPC (no space left on device) writing " + Shown(target);
  }
  std::string line = what;
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  for (char& c : line) {
    if (c == '\n') c = ' ';
  }
  return line;
}

}  // namespace

int RunBuild(const BuildOptions& options) {
  bool published = false;
  return RunBuild(options, published);
}

int RunBuild(const BuildOptions& options, bool& published) {
  published = false;
  fs::path target;
  if (const int usage = CheckUsage(options, target); usage != 0) return usage;
  OutputLock lock;
  std::string lockError;
  switch (
      lock.Take(target.parent_path() / PathFromText(SiblingName(PathText(target.filename()), ".lock")), lockError)) {
    case OutputLock::Outcome::kTaken:
      break;
    case OutputLock::Outcome::kHeld:
      Warn("another build is writing " + Shown(target) +
           (lock.OtherProcess() != 0 ? " (process " + std::to_string(lock.OtherProcess()) + ")" : ""));
      return 1;
    case OutputLock::Outcome::kFailed:
      Warn(lockError);
      return 1;
  }
  RemoveLeftovers(target, lock.OtherProcess());
  // Another build may have finished meanwhile.
  if (const int usage = CheckReplace(options, target); usage != 0) return usage;

  fs::path staging;
  bool whole = true;
  try {
    const std::vector<MapFolder> maps = ScanBuildableMaps(options, whole);
    if (maps.empty()) {
      throw BuildError(Shown(options.input) + " holds no map folder that can be built");
    }
    // Refused before anything is written, rather than killed part way.
    const BuildNeeds needs = EstimateBuild(MapShapes(maps, options.keepAlpha), options, vips_concurrency_get());
    FreeRoom room;
    std::string roomError;
    if (!g_readFreeRoom(target.parent_path(), room, roomError)) {
      Warn(roomError + (options.noSpaceCheck ? "; building anyway (--no-space-check)" : ""));
      if (!options.noSpaceCheck) return 1;
    } else if (const std::string refusal = RefusalLine(needs, room); !refusal.empty()) {
      if (!options.noSpaceCheck) {
        Warn(refusal + " (--no-space-check builds anyway)");
        return 1;
      }
      Warn(refusal + "; building anyway (--no-space-check)");
    } else {
      Say(options, NeedsLine(needs, room));
    }
    staging = MakeTemporaryBeside(target, "building");
    {
      const LibraryFolder stagingForLibrary(staging);
      Build(options, maps, stagingForLibrary.Path());
    }
    if (const StepResult modes = GiveDefaultModes(staging); !modes.Ok()) {
      throw BuildError("cannot " + modes.step + ": " + modes.cause);
    }
    if (StopSignal() != 0) throw BuildError("stopped");
    Publish(staging, target);
    published = true;
  } catch (const std::exception& error) {
    // The free space is read while the build's files still fill the disk.
    const std::string failure =
        WriteFailureText(error.what(), target, staging.empty() ? target.parent_path() : staging);
    std::error_code code;
    if (!staging.empty()) fs::remove_all(staging, code);
    const int signal = StopSignal();
    if (signal != 0) {
      Warn(std::string("stopped by ") + StopSignalName(signal) + ": nothing written to " + Shown(target));
      return 128 + signal;
    }
    Warn("build failed: " + failure);
    return 1;
  }
  Say(options, "built " + Shown(target));
  std::printf("%s\n", PathText(target / "index.html").c_str());
  return whole ? 0 : 1;
}

int RunBareBuild(const fs::path& folder, fs::path& index) {
  index.clear();
  std::error_code code;
  if (!fs::is_directory(folder, code)) {
    return Usage(Shown(folder) + " is not a folder: give a level folder (" + LevelFolderExample() + ")");
  }
  const std::string outText = BareOutputText(PathText(fs::absolute(folder, code).lexically_normal()), WindowsNames());
  if (code || outText.empty()) {
    return Usage(Shown(folder) + " has no folder above it to build beside: give a level folder (" +
                 LevelFolderExample() + ")");
  }
  BuildOptions options;
  options.input = folder;
  options.output = PathFromText(outText);
  const bool exists = fs::exists(fs::symlink_status(options.output, code));
  switch (DecideBareOutput(exists, exists && IsOwnBuild(options.output))) {
    case BareOutputAction::kRefuse:
      return Usage(Shown(options.output) + " exists and is not a map vantorel-map built: move it away, or build " +
                   "elsewhere with: vantorel-map build FOLDER -o OUT");
    case BareOutputAction::kReplace:
      Warn("replacing the earlier build in " + Shown(options.output));
      options.force = true;
      break;
    case BareOutputAction::kBuild:
      break;
  }
  bool published = false;
  const int status = RunBuild(options, published);
  if (published) index = options.output / "index.html";
  return status;
}

}  // namespace vmap
