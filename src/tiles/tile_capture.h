#pragma once
// The render thread's half of tile generation, called at the start of every
// Present: when the run has handed a cell over, the back buffer's centred
// square becomes grid_<row>_<column>.tga in the run's map folder, and the
// hand-over is cleared whatever the outcome.
class GenerationRequest;

void TileCapture(GenerationRequest& request);
