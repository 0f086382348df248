#pragma once

namespace sim {
// Parses the shell's command line, starts the game and runs what it asks for:
// a test library, a scenario, or the game with the product for a while.
int RunFromCommandLine(int argc, char** argv);
}  // namespace sim
