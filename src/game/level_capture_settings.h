#pragma once

namespace game {

// The seven fixed stores into the game's settings blocks (capture-quality
// settings of the level), made whenever a level is loaded or changed. A
// missing object skips its stores with one warning.
void ApplyLevelCaptureSettings();

}  // namespace game
