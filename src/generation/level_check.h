#pragma once
// Whether the game is still in the level a run began in: the level is part
// of every cell, so a frame of another level never becomes a tile.
#include <string>

class CellHandOver;

// Whether the game's level is the one the cells handed over belong to: the
// same level object and the same short name.
bool LevelUnchanged(const CellHandOver& capture);
// "the level changed (MP_Sim -> MP_Next)", "the level was reloaded
// (MP_Sim)" or "the level was unloaded", for a level that is no longer the
// run's.
std::string LevelChangeText(const std::string& before);
