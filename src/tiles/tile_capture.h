#pragma once
// The render thread's half of tile generation, called at the start of every
// Present of the game's swap chain (test presents left out), with the pose
// number the game had taken when that Present began. Once the cell handed
// over has settled, the back buffer's centred square becomes
// grid_<row>_<column>.tga in the run's map folder and the hand-over is
// cleared whatever the outcome; a level change or Cancel clears it without
// a tile.
#include <cstdint>

class GenerationRequest;

void TileCapture(GenerationRequest& request, std::uint32_t takenPose);
