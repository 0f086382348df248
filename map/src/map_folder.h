#pragma once
// One map folder as found on disk: its info.txt, its run.txt when there is
// one, every tile's state, and whatever else lies there. Both commands start
// from this; `check` prints it, `build` refuses what it cannot stitch.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "capture_files.h"
#include "geometry.h"
#include "tga_header.h"

namespace vmap {

enum class TileState { kPresent, kMissing, kWrongSize, kUnreadable };

struct TileFile {
  TileState state = TileState::kMissing;
  std::filesystem::path path;
  TgaLayout layout;
  std::string problem;  // for kWrongSize and kUnreadable
};

struct MapFolder {
  std::string name;
  std::filesystem::path path;

  bool infoRead = false;
  InfoText info;
  std::string infoError;  // why info.txt could not be read

  std::optional<RunText> run;
  std::string runError;  // a run.txt that is there but unreadable

  // Known when info.txt's header (or run.txt) could be read.
  std::optional<MapGeometry> geometry;
  bool geometryFromRun = false;

  std::vector<TileFile> tiles;  // row-major, cells * cells
  std::vector<std::string> partials;
  std::vector<std::string> strays;
  // Disagreements between run.txt, info.txt and the tiles' own size.
  std::vector<std::string> inconsistencies;

  const TileFile& Tile(int row, int column) const { return tiles[static_cast<std::size_t>(row) * Cells() + column]; }
  int Cells() const { return geometry ? geometry->cells : 0; }
  int CountTiles(TileState state) const;
  bool RunFinished() const { return !run || run->state == "done"; }
  // Whether anything at all is wrong with the folder.
  bool Complete() const;
  // Whether `build` can stitch it: geometry known, no tile it cannot read.
  bool Buildable(std::string& why) const;
};

MapFolder ScanMapFolder(const std::filesystem::path& folder);

// The map folders a FOLDER argument names: the folder itself when it holds
// an info.txt or run.txt, else each of its subfolders, in the order of the
// number in their names (map2 before map10). Files beside the subfolders are
// returned as strays.
std::vector<std::filesystem::path> FindMapFolders(const std::filesystem::path& folder,
                                                  std::vector<std::string>& strays);

// check's lines for one folder: a summary, then one line per problem.
std::vector<std::string> DescribeMapFolder(const MapFolder& map);

// "map10" after "map9"; names without a number sort by name after those with.
bool MapNameLess(const std::string& a, const std::string& b);

}  // namespace vmap
