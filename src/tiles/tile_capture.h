#pragma once
// The render thread's half of tile generation, called at the start of every
// Present: when the run has asked for a tile, the back buffer's centred
// square becomes grid_<row>_<column>.tga in the run's map folder, and the
// request is cleared whatever the outcome.
void TileCapture();
