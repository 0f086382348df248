#include "generation/resume_plan.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "base/platform.h"
#include "capture_files/capture_files.h"
#include "capture_files/capture_rules.h"
#include "generation/grid_plan.h"
#include "generation/level_name.h"
#include "generation/whole_file.h"

std::vector<TileIndex> MissingTiles(int cells, const std::vector<std::string>& names) {
  const std::set<std::string> present(names.begin(), names.end());
  std::vector<TileIndex> missing;
  for (int row = 0; row < cells; ++row) {
    for (int column = 0; column < cells; ++column) {
      if (present.count(TileFileName(row, column)) == 0) missing.push_back({row, column});
    }
  }
  return missing;
}

std::string MissingTilesText(long long written, long long total, const std::vector<TileIndex>& missing) {
  constexpr std::size_t kShown = 10;
  std::string text = std::to_string(written) + " of " + std::to_string(total) + " tiles written; missing: ";
  for (std::size_t i = 0; i < missing.size() && i < kShown; ++i) {
    if (i > 0) text += ", ";
    text += TileName(missing[i].first, missing[i].second);
  }
  if (missing.size() > kShown) text += ", ... (" + std::to_string(missing.size() - kShown) + " more)";
  return text;
}

ResumeChoice ChooseResume(const std::vector<MapFolderFound>& folders) {
  ResumeChoice choice;
  const MapFolderFound* newest = nullptr;
  for (const MapFolderFound& folder : folders) {
    if (folder.hasRunFile && (newest == nullptr || folder.number > newest->number)) newest = &folder;
  }
  if (newest == nullptr) return choice;
  choice.number = newest->number;
  choice.record = newest->record;
  if (newest->record.state != RunState::kDone || newest->missingTiles > 0) {
    choice.kind = ResumeKind::kFolder;
    return choice;
  }
  if (newest->record.level + 1 >= newest->record.levels) return choice;
  for (const MapFolderFound& folder : folders) {
    if (folder.hasRunFile && folder.record.requestId == newest->record.requestId &&
        folder.record.level > newest->record.level) {
      return choice;
    }
  }
  choice.kind = ResumeKind::kNextLevels;
  return choice;
}

namespace {

// At most `limit` bytes of a file (one more tells it is longer); false when
// it cannot be opened.
bool ReadFileStart(const std::string& path, std::size_t limit, std::string* text) {
  std::FILE* file = nullptr;
  if (!g_platform.openFile(path.c_str(), "rb", &file).Ok()) return false;
  text->assign(limit + 1, '\0');
  text->resize(std::fread(text->data(), 1, limit + 1, file));
  std::fclose(file);
  return true;
}

// The numbers of the kMaxFoldersScanned map folders written last, the last
// first (the higher number first among folders written at the same time).
// A new folder takes the first free number, which may lie below older ones:
// only the time tells which came last.
std::vector<int> NewestMapNumbers(const std::vector<FolderEntry>& entries) {
  struct Listed {
    std::uint64_t modified;
    int number;
  };
  std::vector<Listed> folders;
  for (const FolderEntry& entry : entries) {
    const int number = ParseMapFolderName(entry.name);
    if (number != 0) folders.push_back({entry.modified, number});
  }
  const auto newer = [](const Listed& a, const Listed& b) {
    return a.modified != b.modified ? a.modified > b.modified : a.number > b.number;
  };
  const std::size_t kept = std::min(folders.size(), static_cast<std::size_t>(kMaxFoldersScanned));
  std::partial_sort(folders.begin(), folders.begin() + static_cast<std::ptrdiff_t>(kept), folders.end(), newer);
  std::vector<int> numbers;
  for (std::size_t i = 0; i < kept; ++i) numbers.push_back(folders[i].number);
  return numbers;
}

// The first bytes of each listed folder's run.txt, each read at most once.
class RunFiles {
 public:
  RunFiles(const std::string& levelFolder, const std::vector<int>& numbers)
      : m_levelFolder(levelFolder), m_numbers(numbers), m_texts(numbers.size()), m_looked(numbers.size(), 0) {}
  // Null when the i-th folder has no run.txt that opens.
  const std::string* Text(std::size_t i) {
    if (m_looked[i] == 0) {
      const std::string path = MapFolderPath(m_levelFolder, m_numbers[i]) + "\\" + kRunFileName;
      m_looked[i] = ReadFileStart(path, kMaxRunFileBytes, &m_texts[i]) ? 1 : -1;
    }
    return m_looked[i] > 0 ? &m_texts[i] : nullptr;
  }

 private:
  const std::string& m_levelFolder;
  const std::vector<int>& m_numbers;
  std::vector<std::string> m_texts;
  std::vector<int> m_looked;  // 0: not yet, 1: read, -1: none
};

// Tiles of a cells x cells grid not in the folder, by name; leftover
// .partial files count as unfinished too.
int MissingTilesInFolder(const std::string& folder, int cells) {
  std::vector<std::string> files;
  // A folder that cannot be listed lacks every tile, as far as the scan can tell.
  if (!g_platform.listFolder(folder.c_str(), &files).Ok()) return static_cast<int>(MissingTiles(cells, {}).size());
  int partials = 0;
  for (const std::string& name : files) partials += HasPartialSuffix(name) ? 1 : 0;
  return static_cast<int>(MissingTiles(cells, files).size()) + partials;
}

// A folder without run.txt: unfinished when its info.txt's header reads and
// some of its tiles are not there, or the header does not read.
bool UnfinishedWithoutRunFile(const std::string& folder) {
  std::string text;
  if (!ReadFileStart(folder + "\\" + kInfoFileName, kMaxRunFileBytes, &text)) return false;
  // Only the header: the rows may be cut off by the bounded read.
  std::size_t end = std::string::npos;
  for (std::size_t from = 0, line = 0; line < 3; ++line, from = end + 1) {
    end = text.find('\n', from);
    if (end == std::string::npos) break;
  }
  InfoFile header;
  std::string error;
  if (end == std::string::npos || !ParseInfoFile(text.substr(0, end + 1), &header, &error)) return true;
  return MissingTilesInFolder(folder, header.cells) > 0;
}

}  // namespace

namespace {

// The tiles of a done folder that are not whole (by name, header and size),
// checking at most `*budget` files; -1 when the budget ran out first (the
// folder is then judged by its tiles' names alone).
int DamagedTiles(const std::string& folder, int cells, std::uint32_t side, int* budget) {
  const long long tiles = static_cast<long long>(cells) * cells;
  if (tiles > *budget) return -1;
  *budget -= static_cast<int>(tiles);
  int damaged = 0;
  std::string why;
  for (int row = 0; row < cells; ++row) {
    for (int column = 0; column < cells; ++column) {
      const std::string path = folder + "\\" + TileFileName(row, column);
      damaged += TileWritten(path, side, &why) ? 0 : 1;
    }
  }
  return damaged;
}

// Whether a folder from the `from`-th listed on holds a later level of
// `record`'s request.
bool LaterLevelAmong(RunFiles& runFiles, std::size_t from, std::size_t end, const RunRecord& record) {
  for (std::size_t i = from; i < end; ++i) {
    const std::string* text = runFiles.Text(i);
    RunRecord other;
    std::string error;
    if (text != nullptr && ParseRunFile(*text, &other, &error) && other.requestId == record.requestId &&
        other.level > record.level) {
      return true;
    }
  }
  return false;
}

}  // namespace

ResumeChoice ScanLevelFolder(const std::string& levelFolder, const std::string& loadedLevel) {
  ResumeChoice choice;
  std::vector<FolderEntry> entries;
  if (!g_platform.listFolderTimes(levelFolder.c_str(), &entries).Ok()) return choice;
  const std::vector<int> numbers = NewestMapNumbers(entries);
  RunFiles runFiles(levelFolder, numbers);
  // The newest folder, when a level was cut short before its run.txt landed.
  int leftoversOnly = 0;
  bool newestWithRunFile = true;
  int tilesBudget = kMaxTilesCheckedPerScan;
  // Requests whose levels lie in newer folders: an older folder of one of
  // them is finished without starting those levels again.
  std::vector<RunRecord> newer;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const std::string folder = MapFolderPath(levelFolder, numbers[i]);
    const std::string* text = runFiles.Text(i);
    if (text == nullptr) {
      if (UnfinishedWithoutRunFile(folder)) {
        choice.kind = ResumeKind::kFolder;
        choice.number = numbers[i];
        choice.refusal = std::string(kRunFileName) + " is missing";
        return choice;
      }
      std::vector<std::string> files;
      if (i == 0 && HoldsOnlyLeftovers(folder, &files)) leftoversOnly = numbers[i];
      continue;
    }
    MapFolderFound found;
    found.number = numbers[i];
    std::string error;
    if (!ParseRunFile(*text, &found.record, &error)) {
      choice.kind = ResumeKind::kFolder;
      choice.number = numbers[i];
      choice.refusal = std::string(kRunFileName) + " " + error;
      return choice;
    }
    // Another level's folder (one made before names that differ in case
    // were told apart) is not this level's to finish.
    if (!found.record.levelName.empty() && found.record.levelName != KeptLevelName(loadedLevel)) continue;
    if (!RunGridFollowsFromCorners(found.record, &error)) {
      choice.kind = ResumeKind::kFolder;
      choice.number = numbers[i];
      choice.refusal = error;
      return choice;
    }
    found.hasRunFile = true;
    int damaged = 0;
    // Counting a done folder's tiles is the one cost that grows with the grid.
    if (found.record.state == RunState::kDone) {
      found.missingTiles = MissingTilesInFolder(folder, found.record.cells);
      if (found.missingTiles == 0)
        damaged = std::max(0, DamagedTiles(folder, found.record.cells, found.record.height, &tilesBudget));
      found.missingTiles += damaged;
    }
    // Tiles written without proof that they show their cell are taken again.
    found.missingTiles += static_cast<int>(found.record.unproven.size());
    ResumeChoice here = ChooseResume({found});
    // The request's later levels are offered only after its newest folder,
    // and only when none of them was captured before it was last written
    // (it was finished alone after them).
    if (here.kind == ResumeKind::kNextLevels &&
        (!newestWithRunFile || LaterLevelAmong(runFiles, i + 1, numbers.size(), found.record))) {
      here.kind = ResumeKind::kNothing;
    }
    if (here.kind == ResumeKind::kFolder) {
      here.damagedTiles = damaged;
      here.unprovenTiles = static_cast<int>(found.record.unproven.size());
      for (const RunRecord& later : newer) {
        if (later.requestId == found.record.requestId && later.level > found.record.level) here.laterLevelsKept = true;
      }
      return here;
    }
    if (here.kind == ResumeKind::kNextLevels) {
      // Only the folder right after: anything between belongs to someone else.
      if (i == 1 && leftoversOnly != 0) here.reuseNumber = leftoversOnly;
      return here;
    }
    newestWithRunFile = false;
    newer.push_back(found.record);
  }
  return choice;
}

bool FindResumeChoice(std::string* levelFolder, ResumeChoice* choice) {
  std::string levelName;
  if (!LevelShortName(&levelName)) return false;
  *levelFolder = LevelFolderPath(levelName);
  std::vector<std::string> names;
  if (!g_platform.listFolder(levelFolder->c_str(), &names).Ok()) return false;
  *choice = ScanLevelFolder(*levelFolder, levelName);
  return true;
}

bool RunGridFollowsFromCorners(const RunRecord& record, std::string* why) {
  // The run's own arithmetic, in single precision, as it planned the grid.
  const GridPlan plan = PlanQuietly(record.corner1, record.corner2, record.cellSize);
  const bool sameCells = plan.gridAmount == static_cast<float>(record.cells);
  const bool sameFirst = plan.startCell.x == record.firstCell.x && plan.startCell.z == record.firstCell.z;
  if (sameCells && sameFirst) return true;
  *why = std::string(kRunFileName) + "'s grid (" + std::to_string(record.cells) + " cells per side from " +
         RunFloatText(record.firstCell.x) + " " + RunFloatText(record.firstCell.z) +
         ") is not the one its corners and cell size " + RunFloatText(record.cellSize) + " give";
  return false;
}

bool CheckResumable(const std::string& mapFolder, const RunRecord& record, std::string* why) {
  std::string text;
  // Without a readable info.txt, run.txt alone says how the grid was planned.
  if (ReadWholeFile(mapFolder + "\\" + kInfoFileName, &text).Ok()) {
    InfoFile info;
    std::string error;
    if (!ParseInfoFile(text, &info, &error)) {
      *why = std::string(kInfoFileName) + " " + error;
      return false;
    }
    if (!RunAgreesWithInfo(record, info, why)) return false;
  }
  // Without info.txt (or with one edited to match), the corners decide.
  if (!RunGridFollowsFromCorners(record, why)) return false;
  std::vector<std::string> names;
  const Result listed = g_platform.listFolder(mapFolder.c_str(), &names);
  if (!listed.Ok()) {
    *why = "its tiles cannot be listed: " + listed.Text();
    return false;
  }
  for (const std::string& name : names) {
    int row = 0, column = 0;
    if (!ParseTileFileName(name, &row, &column)) continue;
    // A folder where a tile goes can be neither removed nor written over.
    std::vector<std::string> inside;
    const std::string path = mapFolder + "\\" + name;
    if (g_platform.listFolder(path.c_str(), &inside).Ok()) {
      *why = "\"" + path + "\" is a folder, not a tile: move it away to resume";
      return false;
    }
    if (row >= record.cells || column >= record.cells) {
      *why = "the folder holds " + name + ", outside the " + std::to_string(record.cells) + " cells per side of " +
             kRunFileName;
      return false;
    }
  }
  return true;
}

bool HoldsOnlyLeftovers(const std::string& mapFolder, std::vector<std::string>* names) {
  if (!g_platform.listFolder(mapFolder.c_str(), names).Ok()) return false;
  for (const std::string& name : *names) {
    if (!HasPartialSuffix(name)) return false;
  }
  return true;
}

bool TileWritten(const std::string& path, std::uint32_t side, std::string* why) {
  std::FILE* file = nullptr;
  if (!g_platform.openFile(path.c_str(), "rb", &file).Ok()) {
    *why = "cannot be opened";
    return false;
  }
  std::uint8_t header[kTgaHeaderSize] = {};
  const std::size_t headerBytes = std::fread(header, 1, sizeof header, file);
  std::uint64_t size = 0;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long end = std::ftell(file);
    size = end > 0 ? static_cast<std::uint64_t>(end) : 0;
  }
  std::fclose(file);
  return TileFileMatches(header, headerBytes, size, side, why);
}
