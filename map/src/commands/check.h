#pragma once
// `vantorel-map check FOLDER`: one line per fact and per problem of every
// map folder, for a level folder (Vantorel/<level>) or one map folder.
#include <filesystem>
#include <string>
#include <vector>

namespace vmap {

// Appends check's lines and returns the exit status: 0 when everything is
// complete, 1 when anything is wrong, 2 when FOLDER is not a folder.
int RunCheck(const std::filesystem::path& folder, std::vector<std::string>& lines);

}  // namespace vmap
