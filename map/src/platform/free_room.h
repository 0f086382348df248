#pragma once
// What the machine has free for a build: memory for a new process and disk
// where OUT goes. The estimate's inputs, read from the system.
#include <filesystem>
#include <string>

namespace vmap {

struct FreeRoom {
  long long memoryBytes = 0;  // available to a new process
  long long diskBytes = 0;    // free to an unprivileged writer
};

// Reads the free memory and the free disk where `folder` lives; false with
// `error` set when either cannot be read.
bool ReadMachineFreeRoom(const std::filesystem::path& folder, FreeRoom& room, std::string& error);

}  // namespace vmap
