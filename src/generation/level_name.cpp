#include "generation/level_name.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "game/game_host.h"

namespace {

// Longer than any path the game holds; stops a read that finds no end.
constexpr std::size_t kLongestText = 1024;

}  // namespace

bool LevelShortName(std::string* name) {
  const game::Address level = game::LevelObject();
  if (level == 0) return false;
  const std::string path = game::ReadText(game::LevelPathText(level), kLongestText);
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos) {
    *name = path.substr(slash + 1);
  } else {
    *name = game::ReadText(game::LevelNameText(level), kLongestText);
  }
  return true;
}

std::string LevelFolderPath(const std::string& levelName) { return ".\\Vantorel\\" + SafeFolderName(levelName); }

namespace {

bool IsReservedDeviceName(const std::string& name) {
  std::string stem = name.substr(0, name.find('.'));
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '1' &&
         stem[3] <= '9';
}

// FNV-1a, 64 bits: stable across builds and runs, so a level always gets
// the same folder.
std::string NameHash(const std::string& name) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) text[static_cast<std::size_t>(i)] = kDigits[hash & 0xf];
  return text;
}

}  // namespace

std::string SafeFolderName(const std::string& name) {
  constexpr std::size_t kKept = kMaxFolderName - 17;
  std::string safe = name;
  for (char& c : safe) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x20 || code >= 0x7f || std::strchr("<>:\"/\\|?*~", c) != nullptr) c = '_';
  }
  while (!safe.empty() && (safe.back() == '.' || safe.back() == ' ')) safe.pop_back();
  const bool reserved = IsReservedDeviceName(safe);
  if (safe == name && !safe.empty() && !reserved && safe.size() <= kMaxFolderName) return safe;
  if (reserved) safe = "_" + safe;
  if (safe.empty()) safe = "unnamed";
  return safe.substr(0, kKept) + "~" + NameHash(name);
}
