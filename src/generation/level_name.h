#pragma once
// The name of the loaded level's output folder.
#include <cstddef>
#include <string>
#include <vector>

// The level's short name: the text after the last '/' of the level path, or
// the level's second string when the path has no '/'. False when no level
// object is loaded.
bool LevelShortName(std::string* name);

// A name Windows takes as one folder of its own: characters file names
// cannot hold, any outside printable ASCII (tile paths are widened character
// by character) and '~' become '_'; trailing dots and spaces go. A name
// that needed any of that, is empty, is a reserved device name (CON, PRN,
// AUX, NUL, COM1-9, LPT1-9, also before a dot; it gets a leading '_') or is
// longer than kMaxFolderName characters becomes at most its first 83
// characters ("unnamed" when none are left), '~' and 16 hex digits of a
// hash of the original name. Other names stay as they are; none of them
// holds a '~', so two levels never share a folder.
constexpr std::size_t kMaxFolderName = 100;
std::string SafeFolderName(const std::string& name);

// The level's folder name among the level folders already there (their
// names as listed). Windows takes names that differ only in case as one
// folder, so the first level to claim a name keeps it; another level whose
// safe name is that one in another case gets its safe name with the hash
// (as an unsafe name does). Stable across runs: the plain folder keeps its
// creator's case, and a hashed name depends on the level's name alone.
std::string LevelFolderName(const std::string& levelName, const std::vector<std::string>& existing);

// The folder of a level's map folders: .\Vantorel\<LevelFolderName>, among
// the folders under .\Vantorel now.
std::string LevelFolderPath(const std::string& levelName);
