/*
 * Writes the fixed capture-quality values into three separate parts of the game: the level scene's
 * settings block, the level context's settings block and the distance object. Each part is checked
 * link by link with Readable before any store. A missing part is logged and skipped without
 * stopping the others, so the function can run at any point of a level's loading.
 */
#include "game/level_capture_settings.h"

#include <cstdint>

#include "base/log.h"
#include "game/game_build.h"

namespace game {

void ApplyLevelCaptureSettings() {
  // Roots are read once, here.
  const Address levelContext = LevelContext();
  const Address levelScene = LevelScene();

  if (levelScene == 0) {
    LogWarning("No level scene loaded: scene settings left as they are");
  } else {
    // Objects on the game's heap: nothing is read or written that is not there.
    const Address sceneSettings = Readable(levelScene + offset::LevelSceneSceneSettings, 4)
                                      ? ReadAddress(levelScene + offset::LevelSceneSceneSettings)
                                      : 0;
    // All three fields must be readable before the first is written, so the block is either fully
    // set or left untouched.
    if (sceneSettings == 0 || !Readable(sceneSettings + offset::SceneSettingsA, 4) ||
        !Readable(sceneSettings + offset::SceneSettingsB, 4) || !Readable(sceneSettings + offset::SceneSettingsC, 4)) {
      LogWarning("No scene settings block: scene settings left as they are");
    } else {
      Write<std::int32_t>(sceneSettings + offset::SceneSettingsA, value::kSceneSettingsA);
      Write<float>(sceneSettings + offset::SceneSettingsB, value::kSceneSettingsB);
      Write<std::uint32_t>(sceneSettings + offset::SceneSettingsC, value::kSceneSettingsC);
    }
  }

  // ContextSettings is only asked when a level context exists; its own lookup gives 0 for any
  // missing link on the way.
  const Address contextSettings = levelContext == 0 ? 0 : ContextSettings();
  if (levelContext == 0) {
    LogWarning("No level context loaded: context settings left as they are");
  } else if (contextSettings == 0 || !Readable(contextSettings + offset::ContextSettingsA, 4) ||
             !Readable(contextSettings + offset::ContextSettingsB, 1)) {
    LogWarning("No context settings block: context settings left as they are");
  } else {
    Write<float>(contextSettings + offset::ContextSettingsA, value::kContextSettingsA);
    Write<std::uint8_t>(contextSettings + offset::ContextSettingsB, value::kContextSettingsB);
  }

  // Distance is a root of its own, so it is written whether or not a level is loaded.
  const Address distance = Distance();
  if (distance == 0 || !Readable(distance + offset::DistanceA, 4) || !Readable(distance + offset::DistanceB, 4)) {
    LogWarning("No distance settings: view distances left as they are");
  } else {
    Write<float>(distance + offset::DistanceA, value::kDistanceA);
    Write<float>(distance + offset::DistanceB, value::kDistanceB);
  }
}

}  // namespace game
