/*
 * Runs the check command on one folder: it finds the map folders and strays, scans and describes
 * each folder, and counts the complete ones. It returns 0 when everything is complete, 1 when
 * anything is wrong, and 2 when the argument is not a folder.
 */
#include "check.h"

#include "map_folder.h"

namespace vmap {
namespace fs = std::filesystem;

int RunCheck(const fs::path& folder, std::vector<std::string>& lines) {
  std::error_code code;
  // With an error_code the test does not throw, and a path it cannot query counts as not a folder.
  if (!fs::is_directory(folder, code)) {
    lines.push_back(folder.string() + " is not a folder");
    return 2;
  }
  std::vector<std::string> strays;
  const std::vector<fs::path> folders = FindMapFolders(folder, strays);
  bool allComplete = true;
  int complete = 0;
  for (const std::string& name : strays) {
    lines.push_back("stray file " + name + " beside the map folders");
    allComplete = false;
  }
  for (const fs::path& path : folders) {
    const MapFolder map = ScanMapFolder(path);
    for (const std::string& line : DescribeMapFolder(map)) lines.push_back(line);
    if (map.Complete()) {
      ++complete;
    } else {
      allComplete = false;
    }
  }
  // A folder holding no map folders also counts as incomplete, so the result is 1.
  if (folders.empty()) {
    lines.push_back(folder.string() + " holds no map folder");
    allComplete = false;
  }
  lines.push_back(std::to_string(complete) + " of " + std::to_string(folders.size()) + " map folders complete");
  return allComplete ? 0 : 1;
}

}  // namespace vmap
