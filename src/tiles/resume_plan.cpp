/*
 * Decides how a level's output can be resumed: FindResumeChoice reads run.txt in each map<digits>
 * folder and counts its missing tiles through MissingTiles, then ChooseResume decides from the
 * highest-numbered folder with a readable run.txt. MissingTilesText reports the missing tiles
 * briefly.
 */
#include "tiles/resume_plan.h"

#include <set>

#include "base/platform.h"
#include "tiles/file_output.h"
#include "tiles/level_name.h"

std::string TileName(int row, int column) { return "grid_" + std::to_string(row) + "_" + std::to_string(column); }

std::vector<TileIndex> MissingTiles(int cells, const std::vector<std::string>& names) {
  const std::set<std::string> present(names.begin(), names.end());
  std::vector<TileIndex> missing;
  for (int row = 0; row < cells; ++row) {
    for (int column = 0; column < cells; ++column) {
      // Tiles are matched by exact name over the full cells-by-cells grid: cells 0 gives nothing
      // missing, and an empty listing makes every tile missing.
      if (present.count(TileName(row, column) + ".tga") == 0) missing.push_back({row, column});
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
  // With 13 missing, ten names are listed, then ", ... (3 more)".
  if (missing.size() > kShown) text += ", ... (" + std::to_string(missing.size() - kShown) + " more)";
  return text;
}

ResumeChoice ChooseResume(const std::vector<MapFolderFound>& folders) {
  ResumeChoice choice;
  const MapFolderFound* newest = nullptr;
  for (const MapFolderFound& folder : folders) {
    // Folders without a readable run.txt are never chosen; of equal numbers the first found wins.
    if (folder.hasRunFile && (newest == nullptr || folder.number > newest->number)) newest = &folder;
  }
  if (newest == nullptr) return choice;
  choice.number = newest->number;
  choice.record = newest->record;
  // An unfinished state or any missing tile resumes this same folder.
  if (newest->record.state != RunState::kDone || newest->missingTiles > 0) {
    choice.kind = ResumeKind::kFolder;
    return choice;
  }
  // A finished last level, or a later level of this request already in some folder, leaves kind at
  // its default.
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

bool FindResumeChoice(std::string* levelFolder, ResumeChoice* choice) {
  std::string levelName;
  if (!LevelShortName(&levelName)) return false;
  *levelFolder = LevelFolderPath(levelName);
  std::vector<std::string> names;
  if (!g_platform.listFolder(levelFolder->c_str(), &names)) return false;
  std::vector<MapFolderFound> folders;
  for (const std::string& name : names) {
    if (name.size() < 4 || name.compare(0, 3, "map") != 0) continue;
    const std::string digits = name.substr(3);
    // One to nine digits, so stoi cannot overflow int; map07 reads as 7.
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    MapFolderFound found;
    found.number = std::stoi(digits);
    const std::string folder = *levelFolder + "\\" + name;
    std::string text, error;
    found.hasRunFile = ReadWholeFile(folder + "\\run.txt", &text) && ParseRunFile(text, &found.record, &error);
    if (found.hasRunFile) {
      std::vector<std::string> files;
      // A folder that cannot be listed leaves files empty, so every tile counts as missing.
      g_platform.listFolder(folder.c_str(), &files);
      found.missingTiles = static_cast<int>(MissingTiles(found.record.cells, files).size());
    }
    folders.push_back(found);
  }
  *choice = ChooseResume(folders);
  return true;
}
