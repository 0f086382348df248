/*
 * Compares the game's current level with the one recorded in a cell hand-over, and words how they
 * differ; an object address of zero or a failed name read counts as no level loaded.
 */
#include "generation/level_check.h"

#include "game/game_build.h"
#include "generation/cell_hand_over.h"
#include "generation/level_name.h"

bool LevelUnchanged(const CellHandOver& capture) {
  const game::Address level = game::LevelObject();
  if (level == 0 || level != capture.Level().levelObject) return false;
  std::string name;
  return LevelShortName(&name) && name == capture.Level().levelName;
}

std::string LevelChangeText(const std::string& before) {
  std::string now;
  if (game::LevelObject() == 0 || !LevelShortName(&now)) return "the level was unloaded";
  // The same name in another level object: loaded again.
  if (now == before) return "the level was reloaded (" + now + ")";
  return "the level changed (" + before + " -> " + now + ")";
}
