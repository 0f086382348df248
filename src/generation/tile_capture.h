#pragma once
// The render thread's half of tile generation, called at the start of every
// Present of the game's swap chain (test presents left out), with the pose
// number the game had taken when that Present began. Hands the copies the
// GPU has finished to the writer thread; once the cell handed over has
// settled, copies the back buffer's centred square for
// grid_<row>_<column>.tga in the run's map folder and clears the hand-over
// whatever the outcome (the write's own outcome comes later); a level
// change or Cancel clears it without a tile.
#include <cstdint>

class GenerationRequest;

void TileCapture(GenerationRequest& request, std::uint32_t takenPose);
