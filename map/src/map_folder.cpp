/*
 * Scans a capture's map folder into a MapFolder. info.txt and run.txt are read and parsed, and the
 * grid geometry comes from run.txt's exact values when they agree with info.txt, otherwise from
 * info.txt's rounded centres. Every directory entry is sorted into a tile of that grid, a partial,
 * or a stray. Complete and Buildable judge the result with different strictness, DescribeMapFolder
 * turns it into check's lines, and FindMapFolders and MapNameLess decide which folders are scanned
 * and in what order.
 */
#include "map_folder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace vmap {
namespace fs = std::filesystem;
namespace {

// Neither file is ever large; anything bigger is not ours.
constexpr std::uintmax_t kMaxTextFile = 64u << 20;

// The size is read first so an oversized file is refused without being read; any failure leaves
// text untouched.
bool ReadSmallFile(const fs::path& path, std::string& text, std::string& error) {
  std::error_code code;
  const std::uintmax_t size = fs::file_size(path, code);
  if (code) {
    error = "cannot be read (" + code.message() + ")";
    return false;
  }
  if (size > kMaxTextFile) {
    error = "is " + std::to_string(size) + " bytes, far too large";
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << file.rdbuf();
  if (!file) {
    error = "cannot be read";
    return false;
  }
  text = buffer.str();
  return true;
}

// Accepts only grid_<row>_<column> followed by the suffix, with non-negative numbers:
// "grid_3_12.tga" with ".tga" gives row 3, column 12.
bool ParseTileName(const std::string& name, const std::string& suffix, int& row, int& column) {
  if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  const std::string stem = name.substr(0, name.size() - suffix.size());
  if (stem.rfind("grid_", 0) != 0) return false;
  const std::size_t underscore = stem.find('_', 5);
  if (underscore == std::string::npos) return false;
  const std::string rowText = stem.substr(5, underscore - 5);
  const std::string columnText = stem.substr(underscore + 1);
  // Canonical decimal only, so grid_01_2.tga is a stray, not a second tile.
  if (!ParseInt(rowText, row) || !ParseInt(columnText, column) || row < 0 || column < 0) return false;
  return rowText == std::to_string(row) && columnText == std::to_string(column);
}

// %g keeps numbers short: 100.0 prints as "100" and 0.5 as "0.5".
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Centre of row 0, column 0 from info.txt's six-digit centres: the mean of
// what each entry says it is, which averages their rounding out.
bool FirstCellFromInfo(const InfoText& info, double& x, double& z) {
  double sumX = 0.0, sumZ = 0.0;
  long long count = 0;
  for (std::size_t r = 0; r < info.rows.size(); ++r) {
    for (std::size_t c = 0; c < info.rows[r].size(); ++c) {
      // Each entry is shifted back to column 0 and row 0: with cell size 100, an entry at row 1,
      // column 2 reading x 250.000001 says the first x is 50.000001.
      sumX += info.rows[r][c].x - static_cast<double>(c) * info.cellSize;
      sumZ += info.rows[r][c].z - static_cast<double>(r) * info.cellSize;
      ++count;
    }
  }
  if (count == 0) return false;
  x = sumX / count;
  z = sumZ / count;
  return true;
}

}  // namespace

// Names with a number sort before those without, then by their first run of digits, so "map2"
// comes before "map10"; equal numbers, or none, fall back to plain text order.
bool MapNameLess(const std::string& a, const std::string& b) {
  const auto number = [](const std::string& name, long long& value) {
    std::size_t i = 0;
    while (i < name.size() && !(name[i] >= '0' && name[i] <= '9')) ++i;
    if (i == name.size()) return false;
    value = 0;
    // Digits stop being added once the value reaches 2^40, so a long digit run cannot overflow.
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && value < (1LL << 40); ++i) {
      value = value * 10 + (name[i] - '0');
    }
    return true;
  };
  long long na = 0, nb = 0;
  const bool hasA = number(a, na), hasB = number(b, nb);
  if (hasA != hasB) return hasA;
  if (hasA && na != nb) return na < nb;
  return a < b;
}

int MapFolder::CountTiles(TileState state) const {
  return static_cast<int>(
      std::count_if(tiles.begin(), tiles.end(), [state](const TileFile& t) { return t.state == state; }));
}

// Complete demands everything, including a finished run and no partials, strays or
// inconsistencies; Buildable below accepts missing tiles.
bool MapFolder::Complete() const {
  return infoRead && info.Complete() && runError.empty() && RunFinished() && geometry &&
         CountTiles(TileState::kPresent) == static_cast<int>(tiles.size()) && partials.empty() && strays.empty() &&
         inconsistencies.empty();
}

bool MapFolder::Buildable(std::string& why) const {
  // info.txt is required here even though run.txt alone could have given the geometry.
  if (!infoRead) {
    why = (path / "info.txt").string() + ": " + infoError;
    return false;
  }
  if (!geometry) {
    why = (path / "info.txt").string() + ": no cell centre to place the tiles by, and no run.txt";
    return false;
  }
  // Missing tiles do not stop a build; only a tile that exists but is unreadable or the wrong size
  // does, and the first such tile is named.
  for (const TileFile& tile : tiles) {
    if (tile.state == TileState::kWrongSize || tile.state == TileState::kUnreadable) {
      why = tile.path.string() + ": " + tile.problem;
      return false;
    }
  }
  return true;
}

MapFolder ScanMapFolder(const fs::path& folder) {
  MapFolder map;
  map.path = folder;
  map.name = folder.filename().string();
  // A folder given as "." or with a trailing separator has an empty or "." filename, so the name
  // comes from the absolute path instead: "maps/map1/" gives "map1".
  if (map.name.empty() || map.name == ".") map.name = fs::absolute(folder).parent_path().filename().string();

  std::string text, error;
  const fs::path infoPath = folder / "info.txt";
  // Checking existence first gives "missing" instead of a read error; a failed read or parse keeps
  // whichever error it set.
  if (!fs::exists(infoPath)) {
    map.infoError = "missing";
  } else if (ReadSmallFile(infoPath, text, error) && ParseInfoText(text, map.info, error)) {
    map.infoRead = true;
  } else {
    map.infoError = error;
  }

  const fs::path runPath = folder / "run.txt";
  if (fs::exists(runPath)) {
    RunText run;
    if (ReadSmallFile(runPath, text, error) && ParseRunText(text, run, error)) {
      map.run = run;
    } else {
      map.runError = error;
    }
  }

  // run.txt's exact values win when info.txt is unread or agrees on cells, tile side and cell
  // size. A disagreement falls back to info.txt's averaged centres and is recorded as an
  // inconsistency.
  if (map.run && (!map.infoRead || (map.info.cells == map.run->cells && map.info.tileSide == map.run->height &&
                                    map.info.cellSize == map.run->cellSize))) {
    map.geometry =
        MapGeometry{map.run->cells, map.run->height, map.run->cellSize, map.run->firstCellX, map.run->firstCellZ};
    map.geometryFromRun = true;
  } else if (map.infoRead) {
    if (map.run) {
      map.inconsistencies.push_back("run.txt (cells " + std::to_string(map.run->cells) + ", cell size " +
                                    Number(map.run->cellSize) + ", height " + std::to_string(map.run->height) +
                                    ") disagrees with info.txt; info.txt used");
    }
    double x = 0.0, z = 0.0;
    if (FirstCellFromInfo(map.info, x, z)) {
      map.geometry = MapGeometry{map.info.cells, map.info.tileSide, map.info.cellSize, x, z};
    }
  }
  // Only geometry taken from run.txt is compared with info.txt's centres; geometry from info.txt
  // has already averaged them.
  if (map.geometry && map.infoRead && map.geometryFromRun) {
    // info.txt's six digits must agree with the exact values to their own
    // rounding; anything more is a misplaced centre.
    for (std::size_t r = 0; r < map.info.rows.size(); ++r) {
      for (std::size_t c = 0; c < map.info.rows[r].size(); ++c) {
        const float expectX = static_cast<float>(c) * map.run->cellSize + map.run->firstCellX;
        const float expectZ = static_cast<float>(r) * map.run->cellSize + map.run->firstCellZ;
        const CellCentre& got = map.info.rows[r][c];
        // The allowed error grows with the coordinates: expected centres near 12000 allow 0.12,
        // and anything under 1 allows 0.00001.
        const double slack =
            1e-5 * std::max({1.0, std::fabs(static_cast<double>(expectX)), std::fabs(static_cast<double>(expectZ))});
        if (std::fabs(got.x - expectX) > slack || std::fabs(got.z - expectZ) > slack) {
          map.inconsistencies.push_back("info.txt row " + std::to_string(r) + " column " + std::to_string(c) +
                                        " centre " + Number(got.x) + " " + Number(got.z) + " is not run.txt's " +
                                        Number(expectX) + " " + Number(expectZ));
          // Setting r to the last row and breaking ends both loops, so only the first misplaced
          // centre is reported.
          r = map.info.rows.size() - 1;
          break;
        }
      }
    }
  }

  const int cells = map.Cells();
  if (map.geometry) {
    // Every grid position gets its expected path, so a tile that never turns up can still be
    // named.
    map.tiles.resize(static_cast<std::size_t>(cells) * cells);
    for (int r = 0; r < cells; ++r) {
      for (int c = 0; c < cells; ++c) {
        map.tiles[static_cast<std::size_t>(r) * cells + c].path =
            folder / ("grid_" + std::to_string(r) + "_" + std::to_string(c) + ".tga");
      }
    }
  }

  std::vector<std::string> names;
  std::error_code listError;
  for (const auto& entry : fs::directory_iterator(folder, listError)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name == "info.txt" || name == "run.txt") continue;
    int row = 0, column = 0;
    // Partial names are taken before full tiles, whether or not they fall inside the grid.
    if (ParseTileName(name, ".tga.partial", row, column)) {
      map.partials.push_back(name);
    } else if (ParseTileName(name, ".tga", row, column) && row < cells && column < cells &&
               fs::is_regular_file(folder / name)) {
      TileFile& tile = map.tiles[static_cast<std::size_t>(row) * cells + column];
      if (!ReadTgaLayout(tile.path.string(), tile.layout, tile.problem)) {
        tile.state = TileState::kUnreadable;
      } else if (tile.layout.width != map.geometry->tileSide || tile.layout.height != map.geometry->tileSide) {
        tile.state = TileState::kWrongSize;
        tile.problem = "is " + std::to_string(tile.layout.width) + "x" + std::to_string(tile.layout.height) + ", not " +
                       std::to_string(map.geometry->tileSide) + " square";
      } else {
        tile.state = TileState::kPresent;
      }
    } else {
      map.strays.push_back(name);
    }
  }
  return map;
}

std::vector<fs::path> FindMapFolders(const fs::path& folder, std::vector<std::string>& strays) {
  // A folder holding info.txt or run.txt is itself the one map folder, and nothing in it counts as
  // a stray.
  if (fs::exists(folder / "info.txt") || fs::exists(folder / "run.txt")) return {folder};
  std::vector<std::string> names;
  std::error_code listError;
  for (const auto& entry : fs::directory_iterator(folder, listError)) {
    const std::string name = entry.path().filename().string();
    // Subfolders become candidate map folders; every other entry is a stray of the level folder.
    if (entry.is_directory()) {
      names.push_back(name);
    } else {
      strays.push_back(name);
    }
  }
  std::sort(names.begin(), names.end(), MapNameLess);
  std::sort(strays.begin(), strays.end());
  std::vector<fs::path> folders;
  for (const std::string& name : names) folders.push_back(folder / name);
  return folders;
}

std::vector<std::string> DescribeMapFolder(const MapFolder& map) {
  std::vector<std::string> lines;
  const std::string prefix = map.name + ": ";
  std::string summary = prefix;
  if (map.geometry) {
    const MapGeometry& g = *map.geometry;
    summary += std::to_string(g.cells) + " cells per side, cell size " + Number(g.cellSize) + ", tile side " +
               std::to_string(g.tileSide) + ", " + std::to_string(map.CountTiles(TileState::kPresent)) + " of " +
               std::to_string(map.tiles.size()) + " tiles present, " +
               std::to_string(map.CountTiles(TileState::kMissing)) + " missing";
  } else {
    summary += "no grid known";
  }
  if (map.run) {
    // run.txt's level is shown counting from 1: level 0 of 3 prints "level 1 of 3".
    summary += ", run " + map.run->state + " (request " + map.run->request + ", level " +
               std::to_string(map.run->level + 1) + " of " + std::to_string(map.run->levels) + ")";
  } else if (map.runError.empty()) {
    summary += ", no run.txt";
  }
  summary += map.Complete() ? ": complete" : ": INCOMPLETE";
  lines.push_back(summary);

  if (!map.infoRead) lines.push_back(prefix + "info.txt " + map.infoError);
  for (const std::string& note : map.info.unfinished) lines.push_back(prefix + "info.txt unfinished: " + note);
  if (!map.runError.empty()) lines.push_back(prefix + "run.txt unreadable: " + map.runError);
  if (map.run && map.run->state != "done") lines.push_back(prefix + "run not finished: state " + map.run->state);
  for (const std::string& note : map.inconsistencies) lines.push_back(prefix + note);
  const int cells = map.Cells();
  for (int r = 0; r < cells; ++r) {
    for (int c = 0; c < cells; ++c) {
      const TileFile& tile = map.Tile(r, c);
      const std::string name = tile.path.filename().string();
      if (tile.state == TileState::kMissing) lines.push_back(prefix + "missing " + name);
      if (tile.state == TileState::kWrongSize) lines.push_back(prefix + "wrong size: " + name + " " + tile.problem);
      if (tile.state == TileState::kUnreadable) lines.push_back(prefix + "unreadable: " + name + " " + tile.problem);
    }
  }
  for (const std::string& name : map.partials) lines.push_back(prefix + "leftover " + name);
  for (const std::string& name : map.strays) lines.push_back(prefix + "stray file " + name);
  return lines;
}

}  // namespace vmap
