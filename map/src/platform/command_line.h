#pragma once
// The program's arguments as UTF-8 text, whatever the system: on Windows
// they are read from the wide command line (the narrow argv holds the ANSI
// code page's approximation) and the console is set to show UTF-8.
#include <string>
#include <vector>

namespace vmap {

std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace vmap
