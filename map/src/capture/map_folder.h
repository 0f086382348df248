#pragma once
// One map folder as found on disk: its info.txt, its run.txt when there is
// one, every tile's state, and whatever else lies there. Both commands start
// from this; `check` prints it, `build` refuses what it cannot stitch or
// place. Nothing found here is trusted before the shared rules say the files
// add up.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "capture/geometry.h"
#include "capture/tga_header.h"
#include "capture_files/capture_files.h"
#include "capture_files/capture_rules.h"

namespace vmap {

enum class TileState { kPresent, kMissing, kWrongSize, kUnreadable };

struct TileFile {
  TileState state = TileState::kMissing;
  std::filesystem::path path;
  TgaLayout layout;
  std::string problem;  // for kWrongSize and kUnreadable
};

// Which file places a map whose run.txt and info.txt do not add up. Without
// a word from the user, neither: the folder is refused.
enum class Trust { kAgreed, kRunFile, kInfo };

struct MapFolder {
  std::string name;
  std::filesystem::path path;

  bool infoRead = false;
  InfoFile info;
  std::string infoError;  // why info.txt could not be read

  std::optional<RunRecord> run;
  std::string runError;  // a run.txt that is there but unreadable

  // Known when the files add up (or the user said which to believe).
  std::optional<MapGeometry> geometry;
  bool geometryFromRun = false;
  // Why the files do not add up, one line without the folder's name: run.txt
  // against info.txt, or info.txt's grid against itself.
  std::string refusal;
  // Placed by the file the user trusts despite `refusal`.
  bool trusted = false;

  std::vector<TileFile> tiles;  // row-major, cells * cells
  std::vector<std::string> partials;
  std::vector<std::string> strays;
  // What the file system would not give, each naming its path and cause.
  std::vector<std::string> fileErrors;

  const TileFile& Tile(int row, int column) const { return tiles[static_cast<std::size_t>(row) * Cells() + column]; }
  int Cells() const { return geometry ? geometry->cells : 0; }
  int CountTiles(TileState state) const;
  bool RunFinished() const { return !run || run->state == RunState::kDone; }
  // Whether anything at all is wrong with the folder (files the user chose
  // to trust despite their disagreement count as right).
  bool Complete() const;
  // Whether run.txt knows every tile to show its cell: the capture could not
  // prove some frames (a view that could not be told from the last).
  long long UnprovenCount() const { return run ? static_cast<long long>(run->unproven.size()) + run->unprovenMore : 0; }
  bool Proven() const { return UnprovenCount() == 0; }
  // Whether `build` can stitch it: placed, no tile it cannot read.
  bool Buildable(std::string& why) const;
};

MapFolder ScanMapFolder(const std::filesystem::path& folder, Trust trust = Trust::kAgreed);

// The map folders a FOLDER argument names: the folder itself when it holds
// an info.txt or run.txt, else each of its subfolders, in the order of the
// number in their names (map2 before map10). Files beside the subfolders are
// returned as strays; what cannot be listed, and names that are not UTF-8,
// as problems naming the path.
struct FolderList {
  std::vector<std::filesystem::path> folders;
  std::vector<std::string> strays;
  std::vector<std::string> problems;
};
FolderList FindMapFolders(const std::filesystem::path& folder);

// check's lines for one folder: a summary, then one line per problem; of
// each kind of tile problem the first kTileProblemsNamed are named and the
// rest counted in one line.
constexpr int kTileProblemsNamed = 5;
std::vector<std::string> DescribeMapFolder(const MapFolder& map);

// "map10" after "map9"; names without a number sort by name after those with.
bool MapNameLess(const std::string& a, const std::string& b);

// 16 lower-case hex digits, as run.txt writes a request id.
std::string RequestIdText(std::uint64_t id);

}  // namespace vmap
