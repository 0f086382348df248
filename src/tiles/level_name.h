#pragma once
// The name of the loaded level's output folder.
#include <string>

// The level's short name: the text after the last '/' of the level path, or
// the level's second string when the path has no '/'. False when no level
// object is loaded.
bool LevelShortName(std::string* name);

// A name every file system takes as one folder: characters Windows file names
// cannot hold, and any outside plain ASCII (tile paths are widened character
// by character), become '_'; an empty name, "." and ".." become "unnamed".
std::string SafeFolderName(const std::string& name);

// The folder of a level's map folders: .\Vantorel\<the level's safe name>.
std::string LevelFolderPath(const std::string& levelName);
