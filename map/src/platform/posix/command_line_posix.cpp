#include "platform/command_line.h"

namespace vmap {

// Names are bytes on Linux: carried as they are.
std::vector<std::string> CommandLineArguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace vmap
