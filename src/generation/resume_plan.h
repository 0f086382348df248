#pragma once
// What a resume has to do: which tiles of a map folder are missing, which
// map folder of a level is the one to resume, and the line that names the
// missing tiles of a level that ended incomplete.
#include <string>
#include <utility>
#include <vector>

#include "capture_files/capture_files.h"

using TileIndex = std::pair<int, int>;  // row, column

// The tiles of a cells x cells grid with no "<name>.tga" among the names,
// row by row.
std::vector<TileIndex> MissingTiles(int cells, const std::vector<std::string>& names);

// "<N> of <M> tiles written; missing: grid_r_c, ..." (the list cut after ten).
std::string MissingTilesText(long long written, long long total, const std::vector<TileIndex>& missing);

// One map folder of a level as found on disk.
struct MapFolderFound {
  int number = 0;  // k of map<k>
  bool hasRunFile = false;
  RunRecord record;      // when hasRunFile
  int missingTiles = 0;  // when hasRunFile
};

enum class ResumeKind {
  kNothing,     // nothing unfinished
  kFolder,      // finish a map folder, then the request's later levels
  kNextLevels,  // the folder is whole; its request's later levels were never started
};

struct ResumeChoice {
  ResumeKind kind = ResumeKind::kNothing;
  int number = 0;  // the map folder concerned
  RunRecord record;
  // Unfinished but not to be resumed (kFolder): why, after "cannot be
  // resumed: " ("run.txt says 1000000 cells per side", "run.txt is missing").
  std::string refusal;
  // kNextLevels: a newer map folder that a level cut short before its
  // run.txt landed left holding nothing but leftovers; the next level goes
  // there. 0: none.
  int reuseNumber = 0;
  // kFolder of a done folder: its tiles that are not whole.
  int damagedTiles = 0;
  // kFolder: tiles written whose view was not proven (run.txt's unproven).
  int unprovenTiles = 0;
  // kFolder: later levels of its request lie in newer folders; only this
  // folder is finished.
  bool laterLevelsKept = false;
};

// The scan's bounds: the map folders whose run.txt it reads (those written
// last), and the tiles whose header and size it reads (a done folder beyond
// them is judged by its tiles' names).
constexpr int kMaxFoldersScanned = 64;
constexpr int kMaxTilesCheckedPerScan = 4096;

// The newest map folder with a run file decides: unfinished (not done, or
// tiles missing) is resumed; done and whole with later levels of its
// request nowhere among the folders means those levels are still to come.
ResumeChoice ChooseResume(const std::vector<MapFolderFound>& folders);

// Looks at a level folder the way the panel's offer needs, with bounded
// work: every name listed with its time, then the kMaxFoldersScanned map
// folders written last, the last first (a new folder takes the first free
// number, so its number says nothing of its age), at most kMaxRunFileBytes
// of each run.txt and each read at most once. The first unfinished folder
// of the loaded level is offered, whatever its number: not done, tiles
// missing, or done with tiles that are not whole or not proven. A damaged run.txt makes
// its folder unfinished and not resumable, with the reason; so does a
// folder without a run.txt beside an info.txt whose tiles are not all
// there. A folder whose run.txt names another level is passed over. The
// newest folder's request may still have later levels to come
// (kNextLevels), unless one of the folders looked at holds one.
ResumeChoice ScanLevelFolder(const std::string& levelFolder, const std::string& loadedLevel);

// Reads the loaded level's map folders with ScanLevelFolder; the level
// folder's path too. False when no level is loaded or its folder cannot be
// read.
bool FindResumeChoice(std::string* levelFolder, ResumeChoice* choice);

// Whether run.txt's grid (cells per side, first cell) is the one the run
// plans from its corners and cell size, in the run's own arithmetic: an
// edited run.txt would otherwise walk, cost and place another grid than its
// request's. False with the reason.
bool RunGridFollowsFromCorners(const RunRecord& record, std::string* why);

// Whether a map folder can be resumed with `record`: its grid follows from
// its corners, its info.txt (when there is one) agrees with run.txt, no tile
// lies outside run.txt's grid and no folder stands where a tile goes. False
// with the reason.
bool CheckResumable(const std::string& mapFolder, const RunRecord& record, std::string* why);

// Whether the map folder holds nothing but leftovers of writes cut short
// (".partial" files), or nothing at all; its names.
bool HoldsOnlyLeftovers(const std::string& mapFolder, std::vector<std::string>* names);

// Whether the file at `path` is a whole tile of `side` (its TGA header and
// its size); false with why not.
bool TileWritten(const std::string& path, std::uint32_t side, std::string* why);
