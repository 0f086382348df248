/*
 * Stores the same capture values into the scene settings, context settings and distance blocks,
 * skipping each one with a warning when its object is 0. Only a zero pointer counts as missing
 * here: any non-zero address read from the game is followed and written as it stands.
 */
#include "game/startup_overrides.h"

#include <cstdint>

#include "base/log.h"
#include "game/game_host.h"

namespace game {

void ApplyStartupOverrides() {
  // Roots are read once, here.
  const Address levelContext = LevelContext();
  const Address levelScene = LevelScene();

  if (levelScene == 0) {
    LogWarning("No level scene loaded: scene settings left as they are");
  } else {
    // The scene settings pointer is read straight from the level scene at its fixed offset.
    const Address sceneSettings = ReadAddress(levelScene + offset::LevelSceneSceneSettings);
    if (sceneSettings == 0) {
      LogWarning("No scene settings block: scene settings left as they are");
    } else {
      Write<std::int32_t>(sceneSettings + offset::SceneSettingsA, value::kSceneSettingsA);
      Write<float>(sceneSettings + offset::SceneSettingsB, value::kSceneSettingsB);
      Write<std::uint32_t>(sceneSettings + offset::SceneSettingsC, value::kSceneSettingsC);
    }
  }

  const Address contextSettings = levelContext == 0 ? 0 : ContextSettings();
  if (levelContext == 0) {
    LogWarning("No level context loaded: context settings left as they are");
  } else if (contextSettings == 0) {
    LogWarning("No context settings block: context settings left as they are");
  } else {
    Write<float>(contextSettings + offset::ContextSettingsA, value::kContextSettingsA);
    Write<std::uint8_t>(contextSettings + offset::ContextSettingsB, value::kContextSettingsB);
  }

  const Address distance = Distance();
  // This branch depends only on the Distance root, so view distances are set even with no level
  // loaded.
  if (distance == 0) {
    LogWarning("No distance settings: view distances left as they are");
  } else {
    Write<float>(distance + offset::DistanceA, value::kDistanceA);
    Write<float>(distance + offset::DistanceB, value::kDistanceB);
  }
}

}  // namespace game
