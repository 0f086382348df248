/*
 * Finds the loaded level's short name and turns it into one safe folder name under .\Vantorel,
 * where map folders go.
 */
#include "tiles/level_name.h"

#include <cstring>

#include "game/game_host.h"

namespace {

// Longer than any path the game holds; stops a read that finds no end.
constexpr std::size_t kLongestText = 1024;

}  // namespace

bool LevelShortName(std::string* name) {
  const game::Address level = game::LevelObject();
  if (level == 0) return false;
  const std::string path = game::ReadText(game::LevelPathText(level), kLongestText);
  // A path ending in '/' yields an empty name, which SafeFolderName turns into "unnamed".
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos) {
    *name = path.substr(slash + 1);
  } else {
    *name = game::ReadText(game::LevelNameText(level), kLongestText);
  }
  return true;
}

std::string LevelFolderPath(const std::string& levelName) { return ".\\Vantorel\\" + SafeFolderName(levelName); }

std::string SafeFolderName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return "unnamed";
  std::string safe = name;
  for (char& c : safe) {
    const auto code = static_cast<unsigned char>(c);
    // The code test runs first, so a NUL never reaches strchr; "a:b" becomes "a_b".
    if (code < 0x20 || code >= 0x80 || std::strchr("<>:\"/\\|?*", c) != nullptr) c = '_';
  }
  return safe;
}
