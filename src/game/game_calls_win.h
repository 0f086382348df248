#pragma once

namespace game {
// Points g_gameCalls at the game build's own functions and virtual operations.
void UseGameBuildCalls();
}  // namespace game
