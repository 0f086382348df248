/*
 * Lists every problem and stray file found at the top, then each map folder's lines from
 * DescribeMapFolder, then a count of complete folders. A folder counts only when it is both
 * complete and proven, and any shortfall makes the status 1.
 */
#include "commands/check.h"

#include "base/utf8_text.h"
#include "capture/map_folder.h"

namespace vmap {
namespace fs = std::filesystem;

int RunCheck(const fs::path& folder, std::vector<std::string>& lines) {
  std::error_code code;
  if (!fs::is_directory(folder, code)) {
    lines.push_back(PrintableName(folder.string()) + " is not a folder" + (code ? " (" + code.message() + ")" : ""));
    return 2;
  }
  const FolderList list = FindMapFolders(folder);
  // Problems or strays at the top level already rule out status 0.
  bool allComplete = list.problems.empty() && list.strays.empty();
  int complete = 0;
  for (const std::string& problem : list.problems) lines.push_back(problem);
  for (const std::string& name : list.strays) lines.push_back("stray file " + name + " beside the map folders");
  for (const fs::path& path : list.folders) {
    const MapFolder map = ScanMapFolder(path);
    for (const std::string& line : DescribeMapFolder(map)) lines.push_back(line);
    if (map.Complete() && map.Proven()) {
      ++complete;
    } else {
      allComplete = false;
    }
  }
  // An empty level folder is never complete, and it still ends with its "0 of 0" count line.
  if (list.folders.empty()) {
    lines.push_back(PrintableName(folder.string()) + " holds no map folder");
    allComplete = false;
  }
  lines.push_back(std::to_string(complete) + " of " + std::to_string(list.folders.size()) + " map folders complete");
  return allComplete ? 0 : 1;
}

}  // namespace vmap
