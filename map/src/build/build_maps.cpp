/*
 * Finds the map folders a build can use, describes them for the size estimate, and writes
 * everything they build into the staging folder. ScanBuildableMaps drops folders that cannot be
 * built and clears `whole` whenever one is dropped, incomplete or has a listing problem. MapShapes
 * and BuildMaps both read every map's geometry, so they take the folders ScanBuildableMaps
 * returned. BuildMaps groups the maps into pyramids. For each level it writes the stitched image
 * on a second thread while the calling thread cuts the web tiles. Only after every level is done
 * does it write map.json, map.js, index.html and the Leaflet files.
 */
#include "build/build_maps.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "base/utf8_text.h"
#include "build/build_messages.h"
#include "build/markers_file.h"
#include "build/stitch.h"
#include "build/stitched_image.h"
#include "build/web_tiles.h"
#include "capture/pyramid.h"
#include "page/manifest.h"
#include "page/web_assets.h"
#include "platform/file_system.h"
#include "platform/interrupt.h"

namespace vmap {
namespace fs = std::filesystem;
namespace {

// The file is closed whenever it was opened, even after a short write. A failed fclose also counts
// as a failed write, because buffered bytes may only reach the disk at close.
void WriteFile(const fs::path& path, std::string_view content) {
  std::FILE* file = OpenFileToWrite(path);
  const bool written = file != nullptr && std::fwrite(content.data(), 1, content.size(), file) == content.size();
  if ((file != nullptr && std::fclose(file) != 0) || !written) throw BuildError("cannot write " + Shown(path));
}

void MakeBuildFolder(const fs::path& folder) {
  std::string error;
  if (!MakeFolder(folder, error)) throw BuildError("cannot make " + Shown(folder) + ": " + error);
}

// The level's name is its folder under Vantorel: FOLDER itself, or FOLDER's
// parent when FOLDER is one map folder.
std::string LevelName(const fs::path& input, const std::vector<MapFolder>& maps) {
  // Made absolute first so that "." or a relative input still has a named last component.
  fs::path level = AbsolutePath(input);
  // A trailing separator leaves an empty filename: "/caps/Town/" steps back to "/caps/Town".
  if (level.filename().empty()) level = level.parent_path();
  std::error_code code;
  // If equivalent fails it gives false, so the level stays the input folder. With input
  // "/caps/Town/map0" as the only map folder, the level is "Town".
  if (maps.size() == 1 && fs::equivalent(maps[0].path, input, code)) level = level.parent_path();
  return PrintableName(PathText(level.filename()));
}

// When the capture was taken: run.txt's modification time, else info.txt's.
std::string CaptureTime(const MapFolder& map) {
  std::error_code code;
  // run.txt is tried first; an unreadable time or an empty text falls through to info.txt, and ""
  // means neither gave one.
  for (const char* name : {"run.txt", "info.txt"}) {
    const fs::file_time_type written = fs::last_write_time(map.path / name, code);
    if (code) continue;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
    const std::string text = UtcTimeText(seconds);
    if (!text.empty()) return text;
  }
  return "";
}

}  // namespace

std::vector<MapFolder> ScanBuildableMaps(const BuildOptions& options, bool& whole) {
  // Problems met while listing are shown, and any of them makes the build not whole.
  const FolderList list = FindMapFolders(options.input);
  for (const std::string& problem : list.problems) Warn(problem);
  whole = list.problems.empty();
  std::vector<MapFolder> maps;
  for (const fs::path& folder : list.folders) {
    // --trust-run-file wins over --trust-info; with neither, both files must agree.
    MapFolder map = ScanMapFolder(
        folder, options.trustRunFile ? Trust::kRunFile : (options.trustInfo ? Trust::kInfo : Trust::kAgreed));
    std::string why;
    if (!map.Buildable(why)) {
      whole = false;
      std::error_code code;
      // The "not a map folder" wording is used only when no info was read and neither file exists,
      // not even as a dangling link. Any other failure is reported with Buildable's own reason.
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
    // A folder whose tiles were not all proven is built as it is, with the
    // tiles to look at named.
    if (!map.Complete()) whole = false;
    // Missing or unproven tiles are both described, but only missing ones clear `whole`.
    if (!map.Complete() || !map.Proven()) {
      for (const std::string& line : DescribeMapFolder(map)) Warn(line);
    }
    maps.push_back(std::move(map));
  }
  return maps;
}

std::vector<MapShape> MapShapes(const std::vector<MapFolder>& maps, bool keepAlpha) {
  std::vector<MapShape> shapes;
  for (const MapFolder& map : maps) {
    // Any tile not present forces the alpha band: a 10 by 10 grid with 99 present tiles gets 4
    // bands.
    const bool anyMissing = map.CountTiles(TileState::kPresent) != static_cast<int>(map.tiles.size());
    MapShape shape{map.geometry->cells, map.geometry->tileSide, keepAlpha || anyMissing ? 4 : 3};
    std::vector<fs::path> present;
    for (const TileFile& tile : map.tiles) {
      if (tile.state == TileState::kPresent) present.push_back(tile.path);
    }
    // Only present tiles are sampled; with none, the share is 1.
    shape.deflateShare = SampledDeflateShare(present, shape.bands);
    shapes.push_back(shape);
  }
  return shapes;
}

void BuildMaps(const BuildOptions& options, const std::vector<MapFolder>& maps, const fs::path& staging) {
  std::vector<PyramidMember> members;
  for (const MapFolder& map : maps) {
    // Maps without a run file get an empty request and level -1 for GroupPyramids.
    members.push_back(
        {map.name, *map.geometry, map.run ? RequestIdText(map.run->requestId) : "", map.run ? map.run->level : -1});
  }
  // Each pyramid lists indices into `maps`; a member's position becomes its zoom level.
  const std::vector<Pyramid> pyramids = GroupPyramids(members);

  Manifest manifest;
  if (!options.markers.empty()) manifest.markers = ReadMarkersFile(options.markers, maps);
  manifest.level = LevelName(options.input, maps);
  manifest.tileSize = kWebTileSize;
  manifest.tileFormat = options.tileFormat;
  manifest.tileQuality = options.tileQuality;
  // Sized up front and filled by map index, so the manifest keeps the scan's order whatever the
  // grouping.
  manifest.maps.resize(maps.size());
  MakeBuildFolder(staging / "tiles");
  for (std::size_t p = 0; p < pyramids.size(); ++p) {
    ManifestPyramid pyramid;
    pyramid.request = pyramids[p].request;
    pyramid.tiles = "tiles/" + std::to_string(p);
    // Joined name by name: a \\?\ path takes no forward slash.
    const fs::path tileFolder = staging / "tiles" / std::to_string(p);
    MakeBuildFolder(tileFolder);
    for (std::size_t level = 0; level < pyramids[p].members.size(); ++level) {
      // A stop is noticed only between levels, before the next one starts.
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
        if (tile.state == TileState::kMissing) entry.missingTiles.push_back(PathText(tile.path.filename()));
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
      const std::function<void()> writeImage = StitchedImageWrite(options, map, staging, entry, readFailures);
      std::string imageError;
      std::thread imageWriter;
      if (writeImage) {
        // imageError is written only by this thread and read only after the join.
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
      // Read failures that either pipeline recorded fail the level, even when both returned
      // normally.
      if (const std::string failed = readFailures->First(); !failed.empty()) throw BuildError(failed);
      // maxZoom advances only past finished levels.
      pyramid.maxZoom = static_cast<int>(level);
    }
    manifest.pyramids.push_back(pyramid);
  }

  // The manifest is written last, so it lists only levels whose outputs were all written.
  const nlohmann::json json = ManifestToJson(manifest);
  // Compact: a served page downloads it whole (indented, 100,000 markers
  // made it 12.9 MB).
  WriteFile(staging / "map.json", json.dump() + "\n");
  WriteFile(staging / "map.js", ManifestScript(json));
  WriteFile(staging / "index.html", web::kIndexHtml);
  MakeBuildFolder(staging / "leaflet");
  for (const web::WebFile& file : web::kLeafletFolder) WriteFile(staging / "leaflet" / file.name, file.text);
}

}  // namespace vmap
