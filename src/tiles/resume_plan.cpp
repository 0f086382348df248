#include "tiles/resume_plan.h"

#include <set>

std::string TileName(int row, int column) { return "grid_" + std::to_string(row) + "_" + std::to_string(column); }

std::vector<TileIndex> MissingTiles(int cells, const std::vector<std::string>& names) {
  const std::set<std::string> present(names.begin(), names.end());
  std::vector<TileIndex> missing;
  for (int row = 0; row < cells; ++row) {
    for (int column = 0; column < cells; ++column) {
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
