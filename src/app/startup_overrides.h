#pragma once

// The seven fixed stores into the game's settings made once at start-up.
// A missing object skips its stores with one warning.
void ApplyStartupOverrides();
