/*
 * Turns one capture folder into a MapFolder: ScanMapFolder reads info.txt and run.txt under size
 * limits, lets Place choose the geometry from them and the trust option, sizes the tile grid from
 * that geometry, then sorts every folder entry into tile, partial or stray and checks each tile's
 * TGA header. Complete and Buildable judge the scanned result, and DescribeMapFolder turns it into
 * report lines. FindMapFolders decides which folders get scanned: the given folder if it holds a
 * capture file, else its subfolders in natural number order. Place has to run before the listing,
 * because the grid exists only once a geometry is known.
 */
#include "capture/map_folder.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "base/utf8_text.h"
#include "capture/own_build.h"
#include "platform/file_system.h"

namespace vmap {
namespace fs = std::filesystem;
namespace {

// info.txt of the largest grid is about 30 MB; anything far bigger is not ours.
constexpr std::uintmax_t kMaxInfoFile = 64u << 20;

// What kind of thing is at `path` when it is not a regular file, in words.
std::string KindOf(const fs::path& path) {
  std::error_code code;
  // symlink_status does not follow the link, so a link whose target is gone is seen here rather
  // than failing later in status.
  const fs::file_status link = fs::symlink_status(path, code);
  if (code) return "cannot be examined (" + code.message() + ")";
  if (fs::is_symlink(link)) {
    const fs::file_status target = fs::status(path, code);
    // A link that resolves to nothing gets its own message, not "cannot be examined".
    if (code || !fs::exists(target)) return "is a link to nothing";
  }
  // status follows links, so a link to a regular file counts as a regular file.
  const fs::file_status status = fs::status(path, code);
  if (code) return "cannot be examined (" + code.message() + ")";
  switch (status.type()) {
    case fs::file_type::directory:
      return "is a folder";
    case fs::file_type::fifo:
      return "is a FIFO, not a file";
    case fs::file_type::block:
    case fs::file_type::character:
      return "is a device, not a file";
    case fs::file_type::socket:
      return "is a socket, not a file";
    case fs::file_type::regular:
      // The empty string is the one answer meaning a regular file; callers test for emptiness.
      return "";
    default:
      return "is not a regular file";
  }
}

// Up to `limit` bytes of a regular file (one byte more, to tell it is larger).
bool ReadSmallFile(const fs::path& path, std::uintmax_t limit, std::string& text, std::string& error) {
  const std::string kind = KindOf(path);
  if (!kind.empty()) {
    error = kind;
    return false;
  }
  std::error_code code;
  // The size is checked against the limit before anything is allocated, so an oversized file never
  // gets a buffer of its size.
  const std::uintmax_t size = fs::file_size(path, code);
  if (code) {
    error = "cannot be read (" + code.message() + ")";
    return false;
  }
  if (size > limit) {
    error = "is " + std::to_string(size) + " bytes, larger than the " + std::to_string(limit) + " it can be";
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  // The buffer is sized to the measured size and filled in place; if the file has shrunk since,
  // the short read sets failbit and the read is refused.
  text.assign(static_cast<std::size_t>(size), '\0');
  if (!file || !file.read(text.data(), static_cast<std::streamsize>(size))) {
    error = "cannot be read";
    return false;
  }
  return true;
}

bool ParsePartialTileName(const std::string& name, int& row, int& column) {
  if (!HasPartialSuffix(name)) return false;
  // Drops the partial suffix and parses what is left as an ordinary tile name, so a partial
  // carries the row and column of the tile it was meant to become.
  return ParseTileFileName(std::string_view(name).substr(0, name.size() - std::string_view(kPartialSuffix).size()),
                           &row, &column);
}

// Centre of row 0, column 0 from info.txt's six-digit centres: the mean of
// what each entry says it is, which averages their rounding out. Only used
// once the grid is known to be consistent.
void FirstCellFromInfo(const InfoFile& info, double& x, double& z) {
  double sumX = 0.0, sumZ = 0.0;
  long long count = 0;
  for (std::size_t r = 0; r < info.rows.size(); ++r) {
    for (std::size_t c = 0; c < info.rows[r].size(); ++c) {
      // Entry (r, c) implies a first cell at its centre minus c or r cells; with cellSize 10, an
      // entry at c = 3 and x = 130.000004 gives 100.000004.
      sumX += info.rows[r][c].x - static_cast<double>(c) * info.cellSize;
      sumZ += info.rows[r][c].z - static_cast<double>(r) * info.cellSize;
      ++count;
    }
  }
  // The zero count cannot happen through GeometryOfInfo, which refuses an empty grid first.
  x = count > 0 ? sumX / count : 0.0;
  z = count > 0 ? sumZ / count : 0.0;
}

MapGeometry GeometryOfRun(const RunRecord& run) {
  // The tile side is run.txt's height, narrowed to int.
  return MapGeometry{run.cells, static_cast<int>(run.height), run.cellSize, run.firstCell.x, run.firstCell.z};
}

std::optional<MapGeometry> GeometryOfInfo(const InfoFile& info) {
  // An empty grid has no centre to average, so there is no geometry and the caller leaves the map
  // unplaced.
  if (info.rows.empty() || info.rows.front().empty()) return std::nullopt;
  double x = 0.0, z = 0.0;
  FirstCellFromInfo(info, x, z);
  return MapGeometry{info.cells, static_cast<int>(info.tileSide), info.cellSize, x, z};
}

// Decides where the map lies: run.txt's exact values when it agrees with
// info.txt, info.txt's centres when they make a grid, else nothing unless
// the user said which file to believe.
void Place(MapFolder& map, Trust trust) {
  std::string gridProblem;
  // Without info.txt there is nothing to contradict, so the grid counts as consistent.
  const bool gridConsistent = !map.infoRead || InfoGridConsistent(map.info, &gridProblem);
  if (map.run) {
    std::string disagreement;
    // With run.txt alone, or with both files agreeing, run.txt's exact values are used and no
    // refusal is set.
    if (!map.infoRead || RunAgreesWithInfo(*map.run, map.info, &disagreement)) {
      map.geometry = GeometryOfRun(*map.run);
      map.geometryFromRun = true;
      return;
    }
    // The disagreement is kept even when a trust option overrides it, so DescribeMapFolder can
    // still print it with which file was trusted.
    map.refusal = disagreement;
    if (trust == Trust::kRunFile) {
      map.geometry = GeometryOfRun(*map.run);
      map.geometryFromRun = true;
      map.trusted = true;
      return;
    }
    // Trusting info.txt helps only if its grid is consistent; otherwise the geometry stays empty
    // and Buildable reports the refusal.
    if (trust == Trust::kInfo && gridConsistent) {
      map.geometry = GeometryOfInfo(map.info);
      map.trusted = map.geometry.has_value();
    }
    return;
  }
  // Neither file readable: no geometry and no refusal, and Buildable then reports info.txt's
  // error.
  if (!map.infoRead) return;
  if (!gridConsistent) {
    map.refusal = gridProblem;
    return;
  }
  // Placed from info.txt without run.txt: refusal stays empty, so trusted is not needed.
  map.geometry = GeometryOfInfo(map.info);
}

}  // namespace

std::string RequestIdText(std::uint64_t id) {
  char text[17];
  // Sixteen zero-padded hex digits plus the terminator fill the 17 bytes; an id of 255 prints as
  // 00000000000000ff.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(id));
  return text;
}

bool MapNameLess(const std::string& a, const std::string& b) {
  const auto number = [](const std::string& name, long long& value) {
    std::size_t i = 0;
    while (i < name.size() && !(name[i] >= '0' && name[i] <= '9')) ++i;
    if (i == name.size()) return false;
    value = 0;
    // Digits stop being read once the value reaches 2^40, which keeps value * 10 from overflowing;
    // later digits of a longer run are ignored.
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && value < (1LL << 40); ++i) {
      value = value * 10 + (name[i] - '0');
    }
    return true;
  };
  long long na = 0, nb = 0;
  const bool hasA = number(a, na), hasB = number(b, nb);
  // Names with a number sort before names without one.
  if (hasA != hasB) return hasA;
  // Numbers are compared as numbers, so "map9" precedes "map10", which plain string order would
  // reverse; equal numbers fall back to string order.
  if (hasA && na != nb) return na < nb;
  return a < b;
}

int MapFolder::CountTiles(TileState state) const {
  return static_cast<int>(
      std::count_if(tiles.begin(), tiles.end(), [state](const TileFile& t) { return t.state == state; }));
}

bool MapFolder::Complete() const {
  // Stricter than Buildable: every tile present, the run finished, and no partial, stray or file
  // error left.
  return infoRead && info.Complete() && runError.empty() && RunFinished() && geometry && (refusal.empty() || trusted) &&
         CountTiles(TileState::kPresent) == static_cast<int>(tiles.size()) && partials.empty() && strays.empty() &&
         fileErrors.empty();
}

bool MapFolder::Buildable(std::string& why) const {
  // The checks run in a fixed order and the first one that fails becomes the reason.
  if (!fileErrors.empty()) {
    why = fileErrors.front();
    return false;
  }
  if (!infoRead) {
    why = std::string(kInfoFileName) + ": " + infoError;
    return false;
  }
  if (!refusal.empty() && !trusted) {
    why = refusal + " (--trust-run-file or --trust-info says which to believe)";
    return false;
  }
  if (!geometry) {
    why = (refusal.empty() ? "no cell centre to place the tiles by, and no run.txt" : refusal);
    return false;
  }
  // Missing tiles are allowed as long as not all of them are; an empty tile list also lands here,
  // since both counts are zero.
  if (CountTiles(TileState::kMissing) == static_cast<int>(tiles.size())) {
    why = "no tile to build from";
    return false;
  }
  for (const TileFile& tile : tiles) {
    // A wrong-size or unreadable tile blocks the build, where a missing one only leaves a gap.
    if (tile.state == TileState::kWrongSize || tile.state == TileState::kUnreadable) {
      why = PrintableName(PathText(tile.path.filename())) + ": " + tile.problem;
      return false;
    }
  }
  return true;
}

MapFolder ScanMapFolder(const fs::path& folder, Trust trust) {
  MapFolder map;
  map.path = folder;
  map.name = PrintableName(PathText(folder.filename()));
  // A folder given as "." or with a trailing separator has no usable last name, so the absolute
  // path's last named component is used instead.
  if (map.name.empty() || map.name == ".") {
    const fs::path whole = AbsolutePath(folder);
    map.name = PrintableName(PathText((whole.has_filename() ? whole : whole.parent_path()).filename()));
  }

  std::string text, error;
  std::error_code code;
  const fs::path infoPath = folder / kInfoFileName;
  // symlink_status makes a dangling link count as present, so ReadSmallFile reports it as a link
  // to nothing rather than "missing".
  if (!fs::exists(fs::symlink_status(infoPath, code))) {
    map.infoError = code ? "cannot be examined (" + code.message() + ")" : "missing";
  } else if (ReadSmallFile(infoPath, kMaxInfoFile, text, error) && ParseInfoFile(text, &map.info, &error)) {
    map.infoRead = true;
  } else {
    map.infoError = error;
  }

  const fs::path runPath = folder / kRunFileName;
  // run.txt is optional: when absent, run and runError both stay empty and the description says
  // "no run.txt".
  if (fs::exists(fs::symlink_status(runPath, code))) {
    RunRecord run;
    if (ReadSmallFile(runPath, kMaxRunFileBytes, text, error) && ParseRunFile(text, &run, &error)) {
      map.run = run;
    } else {
      map.runError = error;
    }
  }
  // Must run before the grid is built, since the geometry decides whether there is a grid and how
  // large it is.
  Place(map, trust);

  const int cells = map.Cells();
  if (map.geometry) {
    // Every slot gets its expected file name up front, so a tile that never appears in the listing
    // still has a path to name in messages.
    map.tiles.resize(static_cast<std::size_t>(cells) * cells);
    for (int r = 0; r < cells; ++r) {
      for (int c = 0; c < cells; ++c)
        map.tiles[static_cast<std::size_t>(r) * cells + c].path = folder / TileFileName(r, c);
    }
  }

  std::vector<std::string> names;
  std::vector<FolderEntry> entries;
  std::string listError;
  // A listing failure goes into fileErrors, which blocks both Buildable and Complete; the loop
  // below then sees no entries.
  if (!ListFolder(folder, entries, listError)) {
    map.fileErrors.push_back(PrintableName(PathText(folder)) + ": cannot be listed (" + listError + ")");
  }
  for (const FolderEntry& entry : entries) names.push_back(entry.name);
  // Sorting makes partials and strays come out in name order.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name == kInfoFileName || name == kRunFileName) continue;
    int row = 0, column = 0;
    // Checked before full tile names, since a partial's name is a tile name with a suffix added.
    if (ParsePartialTileName(name, row, column)) {
      map.partials.push_back(name);
    } else if (ParseTileFileName(name, &row, &column) && !map.geometry) {
      // A folder that is not placed has its refusal said; its tiles are not strays.
    } else if (ParseTileFileName(name, &row, &column) && row < cells && column < cells) {
      // The grid is row-major: slot row * cells + column.
      TileFile& tile = map.tiles[static_cast<std::size_t>(row) * cells + column];
      // The expected path is examined, so a folder or device named like a tile is marked
      // unreadable rather than read.
      const std::string kind = KindOf(tile.path);
      if (!kind.empty()) {
        tile.state = TileState::kUnreadable;
        tile.problem = kind;
      } else if (!ReadTgaLayout(tile.path, tile.layout, tile.problem)) {
        tile.state = TileState::kUnreadable;
      } else if (tile.layout.width != map.geometry->tileSide || tile.layout.height != map.geometry->tileSide) {
        tile.state = TileState::kWrongSize;
        tile.problem = "is " + std::to_string(tile.layout.width) + "x" + std::to_string(tile.layout.height) + ", not " +
                       std::to_string(map.geometry->tileSide) + " square";
      } else {
        tile.state = TileState::kPresent;
      }
    } else {
      // Everything else is a stray, including a tile name outside the grid: with 4 cells, a tile
      // of row 4 lands here.
      map.strays.push_back(PrintableName(name));
    }
  }
  return map;
}

namespace {

bool HoldsCaptureFile(const fs::path& folder) {
  std::error_code code;
  // Either capture file marks a map folder, and a dangling link to one still counts.
  return fs::exists(fs::symlink_status(folder / kInfoFileName, code)) ||
         fs::exists(fs::symlink_status(folder / kRunFileName, code));
}

// A level folder (Vantorel/<level>): no capture file of its own, and a map
// folder in it.
bool IsLevelFolder(const fs::path& folder) {
  // A folder with a capture file of its own is a map folder, never a level.
  if (HoldsCaptureFile(folder)) return false;
  std::vector<FolderEntry> entries;
  std::string error;
  // A listing error is ignored: a folder that cannot be listed is simply not a level.
  ListFolder(folder, entries, error);
  for (const FolderEntry& entry : entries) {
    if (entry.kind == EntryKind::kFolder && HoldsCaptureFile(ChildPath(folder, entry.name))) return true;
  }
  return false;
}

}  // namespace

FolderList FindMapFolders(const fs::path& folder) {
  FolderList list;
  // A map folder given directly is the whole list, and its subfolders are not searched.
  if (HoldsCaptureFile(folder)) {
    list.folders.push_back(folder);
    return list;
  }
  std::vector<std::string> levels;
  std::vector<std::string> names;
  std::vector<FolderEntry> entries;
  std::string listError;
  if (!ListFolder(folder, entries, listError)) {
    list.problems.push_back(PrintableName(PathText(folder)) + ": cannot be listed (" + listError + ")");
  }
  for (const FolderEntry& entry : entries) {
    const std::string& name = entry.name;
    const fs::path path = ChildPath(folder, name);
    const bool directory = entry.kind == EntryKind::kFolder;
    // An entry that could not be examined is reported before any other test reads its kind.
    if (!entry.error.empty()) {
      list.problems.push_back(PrintableName(PathText(path)) + ": cannot be examined (" + entry.error + ")");
    } else if (directory && !IsUtf8(name)) {
      list.problems.push_back(PrintableName(PathText(path)) + ": skipped, its name is not UTF-8");
    } else if (directory && IsLevelFolder(path)) {
      levels.push_back(name);
    } else if (directory && IsOwnBuild(path)) {
      // A map this tool built here (a map folder given alone builds beside
      // itself): output, not a part of the capture.
    } else if (directory) {
      names.push_back(name);
    } else {
      list.strays.push_back(PrintableName(name));
    }
  }
  if (!levels.empty()) {
    // The Vantorel folder itself was given: its folders are levels, and
    // their maps would otherwise be taken for stray files.
    std::sort(levels.begin(), levels.end());
    std::string named;
    for (const std::string& level : levels) named += (named.empty() ? "" : ", ") + PrintableName(level);
    // Names the first level in sorted order as the folder to give instead.
    list.problems.push_back(PrintableName(PathText(folder)) + " holds level folders (" + named +
                            "), not map folders: give one level folder, " +
                            PrintableName(PathText(ChildPath(folder, levels.front()))));
  }
  std::sort(names.begin(), names.end(), MapNameLess);
  std::sort(list.strays.begin(), list.strays.end());
  for (const std::string& name : names) list.folders.push_back(ChildPath(folder, name));
  return list;
}

std::vector<std::string> DescribeMapFolder(const MapFolder& map) {
  std::vector<std::string> lines;
  const std::string prefix = map.name + ": ";
  std::string summary = prefix;
  if (map.geometry) {
    const MapGeometry& g = *map.geometry;
    summary += std::to_string(g.cells) + " cells per side, cell size " + InfoFloatText(static_cast<float>(g.cellSize)) +
               ", tile side " + std::to_string(g.tileSide) + ", " +
               std::to_string(map.CountTiles(TileState::kPresent)) + " of " + std::to_string(map.tiles.size()) +
               " tiles present, " + std::to_string(map.CountTiles(TileState::kMissing)) + " missing";
  } else {
    summary += "no grid known";
  }
  if (map.run) {
    summary += std::string(", run ") + RunStateName(map.run->state) + " (request " + RequestIdText(map.run->requestId) +
               ", level " + std::to_string(map.run->level + 1) + " of " + std::to_string(map.run->levels) + ")";
  } else if (map.runError.empty()) {
    summary += ", no run.txt";
  }
  if (!map.Proven()) summary += ", " + std::to_string(map.UnprovenCount()) + " not proven";
  // A complete folder is still flagged when some of its tiles are not proven.
  summary += map.Complete() ? (map.Proven() ? ": complete" : ": complete, not all proven") : ": INCOMPLETE";
  lines.push_back(summary);

  for (const std::string& error : map.fileErrors) lines.push_back(prefix + error);
  if (!map.infoRead) lines.push_back(prefix + "info.txt " + map.infoError);
  for (const std::string& note : map.info.unfinished) lines.push_back(prefix + "info.txt unfinished: " + note);
  if (!map.runError.empty()) lines.push_back(prefix + "run.txt unreadable: " + map.runError);
  if (map.run && map.run->state != RunState::kDone) {
    lines.push_back(prefix + "run not finished: state " + RunStateName(map.run->state));
  }
  if (!map.refusal.empty()) {
    lines.push_back(prefix + map.refusal +
                    (map.trusted ? (map.geometryFromRun ? "; run.txt trusted" : "; info.txt trusted") : ""));
  }
  // A grid of a million cells can miss most of them: the first few of each
  // kind are named and the rest counted.
  struct TileProblem {
    TileState state;
    const char* what;
    int shown = 0;
  };
  TileProblem problems[] = {{TileState::kMissing, "missing "},
                            {TileState::kWrongSize, "wrong size: "},
                            {TileState::kUnreadable, "unreadable: "}};
  const int cells = map.Cells();
  for (int r = 0; r < cells; ++r) {
    for (int c = 0; c < cells; ++c) {
      const TileFile& tile = map.Tile(r, c);
      for (TileProblem& problem : problems) {
        // shown is incremented on every match, even past the limit, so it ends as the total; with
        // a limit of 5 and 8 missing tiles, 5 are named and shown ends at 8.
        if (tile.state != problem.state || problem.shown++ >= kTileProblemsNamed) continue;
        const std::string name = PathText(tile.path.filename());
        lines.push_back(prefix + problem.what + name + (tile.problem.empty() ? "" : " " + tile.problem));
      }
    }
  }
  if (map.run) {
    // Written, but the capture could not tell its view from the last one:
    // it may show a neighbour's ground. Resume in the game takes them again.
    const std::vector<std::pair<int, int>>& unproven = map.run->unproven;
    // Only the first kTileProblemsNamed unproven tiles are named; the rest are counted in the next
    // line.
    for (std::size_t i = 0; i < unproven.size() && i < static_cast<std::size_t>(kTileProblemsNamed); ++i) {
      lines.push_back(prefix + "not proven: " + TileFileName(unproven[i].first, unproven[i].second));
    }
    if (map.UnprovenCount() > kTileProblemsNamed) {
      lines.push_back(prefix + "and " + std::to_string(map.UnprovenCount() - kTileProblemsNamed) +
                      " more tiles not proven (" + std::to_string(map.UnprovenCount()) + " in all)");
    }
  }
  for (const TileProblem& problem : problems) {
    // A count within the limit was already named in full, so no "and more" line is needed.
    if (problem.shown <= kTileProblemsNamed) continue;
    lines.push_back(prefix + "and " + std::to_string(problem.shown - kTileProblemsNamed) + " more tiles " +
                    (problem.state == TileState::kMissing     ? "missing"
                     : problem.state == TileState::kWrongSize ? "of the wrong size"
                                                              : "unreadable") +
                    " (" + std::to_string(problem.shown) + " in all)");
  }
  for (const std::string& name : map.partials) lines.push_back(prefix + "leftover " + name);
  for (const std::string& name : map.strays) lines.push_back(prefix + "stray file " + name);
  return lines;
}

}  // namespace vmap
