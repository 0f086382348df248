#include "build.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "manifest.h"
#include "map_folder.h"
#include "pyramid.h"
#include "stitch.h"
#include "tile_format.h"
#include "web_assets.h"

namespace vmap {
namespace fs = std::filesystem;
namespace {

class BuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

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
  if (!file) throw BuildError("cannot write " + path.string());
}

// A fresh folder beside `target`, named after it, that only we use.
fs::path MakeTemporaryBeside(const fs::path& target, const char* kind) {
  std::string pattern = (target.parent_path() / ("." + target.filename().string() + "." + kind + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw BuildError("cannot make a folder beside " + target.string() + ": " + std::strerror(errno));
  }
  return pattern;
}

// Whether `inner` is `outer` or lies inside it, through links.
bool Contains(const fs::path& outer, const fs::path& inner) {
  const fs::path a = fs::weakly_canonical(outer);
  const fs::path b = fs::weakly_canonical(inner);
  return std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first == a.end();
}

// Larger than any markers file a person writes; a bigger file is a mistake.
constexpr std::uintmax_t kMaxMarkersFileBytes = 64u << 20;

std::vector<Marker> ReadMarkers(const fs::path& path) {
  std::error_code code;
  const std::uintmax_t size = fs::file_size(path, code);
  if (code) throw BuildError("markers file " + path.string() + ": " + code.message());
  if (size > kMaxMarkersFileBytes) throw BuildError("markers file " + path.string() + ": larger than 64 MB");
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  if (!file) throw BuildError("markers file " + path.string() + ": cannot be read");
  std::vector<Marker> markers;
  std::string error;
  if (!ParseMarkers(text.str(), markers, error)) throw BuildError("markers file " + path.string() + ": " + error);
  return markers;
}

// The level's name is its folder under Vantorel: FOLDER itself, or FOLDER's
// parent when FOLDER is one map folder.
std::string LevelName(const fs::path& input, const std::vector<fs::path>& folders) {
  fs::path level = fs::absolute(input).lexically_normal();
  if (level.filename().empty()) level = level.parent_path();
  if (folders.size() == 1 && fs::equivalent(folders[0], input)) level = level.parent_path();
  return level.filename().string();
}

// When the capture was taken: run.txt's modification time, else info.txt's.
std::string CaptureTime(const MapFolder& map) {
  std::error_code code;
  for (const char* name : {"run.txt", "info.txt"}) {
    const fs::file_time_type written = fs::last_write_time(map.path / name, code);
    if (code) continue;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
    std::tm utc{};
    char text[32];
    if (::gmtime_r(&seconds, &utc) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0) {
      continue;
    }
    return text;
  }
  return "";
}

// mkdtemp made the build's folder 0700 and libvips writes its files 0644:
// OUT gets what the umask gives, as any folder the user makes, so a web
// server running as another user can read it.
void GiveUmaskModes(const fs::path& root) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const auto give = [&](const fs::path& path, bool folder) {
    const mode_t mode = (folder ? 0777 : 0666) & ~mask;
    if (::chmod(path.c_str(), mode) != 0) {
      throw BuildError("cannot set the mode of " + path.string() + ": " + std::strerror(errno));
    }
  };
  give(root, true);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_symlink()) give(entry.path(), entry.is_directory());
  }
}

// The web page's background, #202020: the padding of the edge tiles and
// what JPEG tiles show where a tile is missing, so both look like the page.
constexpr double kPageGrey = 32;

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
  image.dzsave(scratch.c_str(),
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
  if (deepest < 0) throw BuildError("libvips wrote no web tiles into " + scratch.string());
  for (int zoom = deepest; zoom >= (withSmaller ? 0 : deepest); --zoom) {
    const int pageZoom = level - (deepest - zoom);
    fs::rename(scratch / std::to_string(zoom), pyramidFolder / std::to_string(pageZoom));
    minZoom = std::min(minZoom, pageZoom);
  }
  fs::remove_all(scratch);
}

void Build(const BuildOptions& options, const fs::path& staging) {
  std::vector<std::string> levelStrays;
  std::vector<fs::path> folders = FindMapFolders(options.input, levelStrays);
  std::vector<MapFolder> maps;
  for (const fs::path& folder : folders) {
    MapFolder map = ScanMapFolder(folder);
    std::string why;
    if (!map.Buildable(why)) {
      if (!map.infoRead && !fs::exists(folder / "info.txt") && !fs::exists(folder / "run.txt")) {
        Warn("skipping " + folder.string() + ": not a map folder (no info.txt)");
        continue;
      }
      throw BuildError(why);
    }
    if (!map.Complete()) {
      for (const std::string& line : DescribeMapFolder(map)) Warn(line);
    }
    maps.push_back(std::move(map));
  }
  if (maps.empty()) throw BuildError(options.input.string() + " holds no map folder (a folder with info.txt)");
  Manifest manifest;
  if (!options.markers.empty()) manifest.markers = ReadMarkers(options.markers);
  manifest.level = LevelName(options.input, folders);

  std::vector<PyramidMember> members;
  for (const MapFolder& map : maps) {
    members.push_back({map.name, *map.geometry, map.run ? map.run->request : "", map.run ? map.run->level : -1});
  }
  const std::vector<Pyramid> pyramids = GroupPyramids(members);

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
      const MapFolder& map = maps[pyramids[p].members[level]];
      const MapGeometry& g = *map.geometry;
      ManifestMap& entry = manifest.maps[pyramids[p].members[level]];
      entry.name = map.name;
      entry.geometry = g;
      entry.fromRun = map.geometryFromRun;
      entry.request = map.run ? map.run->request : "";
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
      std::function<void()> writeImage;
      const std::string size = std::to_string(g.ImageSide()) + " x " + std::to_string(g.ImageSide()) + " px";
      if (g.ImageSide() <= kMaxPngSide || options.bigPng) {
        entry.image = map.name + ".png";
        Say(options, map.name + ": stitching " + std::to_string(map.tiles.size()) + " tiles into " + *entry.image +
                         " (" + size + ")");
        writeImage = [&, file = staging / *entry.image, label = *entry.image] {
          vips::VImage image = StitchMap(map, options.keepAlpha);
          if (!options.quiet) ReportProgress(image, label);
          image.pngsave(file.c_str(), vips::VImage::option()->set("compression", kPngCompression));
        };
      } else if (options.tiff) {
        entry.image = map.name + ".tif";
        Warn(map.name + ": " + size + " is wider than " + std::to_string(kMaxPngSide) + " px, writing the tiled TIFF " +
             *entry.image);
        writeImage = [&, file = staging / *entry.image, label = *entry.image] {
          vips::VImage image = StitchMap(map, options.keepAlpha);
          if (!options.quiet) ReportProgress(image, label);
          image.tiffsave(file.c_str(), vips::VImage::option()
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
        SaveWebTiles(StitchMap(map, options.keepAlpha), options, tileFolder, static_cast<int>(level), level == 0,
                     pyramid.minZoom, map.name + " web tiles");
      } catch (...) {
        if (imageWriter.joinable()) imageWriter.join();
        throw;
      }
      if (imageWriter.joinable()) imageWriter.join();
      if (!imageError.empty()) throw BuildError(imageError);
      pyramid.maxZoom = static_cast<int>(level);
    }
    manifest.pyramids.push_back(pyramid);
  }

  const nlohmann::json json = ManifestToJson(manifest);
  WriteFile(staging / "map.json", json.dump(2) + "\n");
  WriteFile(staging / "map.js", ManifestScript(json));
  WriteFile(staging / "index.html", web::kIndexHtml);
  fs::create_directories(staging / "leaflet");
  WriteFile(staging / "leaflet" / "leaflet.js", web::kLeafletJs);
  WriteFile(staging / "leaflet" / "leaflet.css", web::kLeafletCss);
}

}  // namespace

int RunBuild(const BuildOptions& options) {
  std::error_code code;
  if (!fs::is_directory(options.input, code)) {
    std::fprintf(stderr, "vantorel-map: %s is not a folder\n", options.input.c_str());
    return 2;
  }
  const fs::path output = fs::absolute(options.output).lexically_normal();
  const fs::path target = output.filename().empty() ? output.parent_path() : output;
  if (fs::exists(fs::symlink_status(target)) && !options.force) {
    std::fprintf(stderr, "vantorel-map: %s exists (--force replaces it)\n", target.c_str());
    return 2;
  }
  // Replacing OUT deletes it: never when the capture lies inside it.
  if (Contains(target, options.input)) {
    std::fprintf(stderr, "vantorel-map: %s holds the capture %s; choose another output folder\n", target.c_str(),
                 options.input.c_str());
    return 2;
  }
  if (!fs::is_directory(target.parent_path(), code)) {
    std::fprintf(stderr, "vantorel-map: %s: its folder %s does not exist\n", target.c_str(),
                 target.parent_path().c_str());
    return 2;
  }

  fs::path staging;
  try {
    staging = MakeTemporaryBeside(target, "building");
    Build(options, staging);
    GiveUmaskModes(staging);
    if (fs::exists(fs::symlink_status(target))) {
      const fs::path old = MakeTemporaryBeside(target, "replaced");
      fs::rename(target, old);
      fs::rename(staging, target);
      fs::remove_all(old);
    } else {
      fs::rename(staging, target);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vantorel-map: build failed: %s\n", error.what());
    if (!staging.empty()) fs::remove_all(staging, code);
    return 1;
  }
  Say(options, "built " + target.string());
  std::printf("%s\n", (target / "index.html").c_str());
  return 0;
}

}  // namespace vmap
