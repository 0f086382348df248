#include "generation/level_name.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "base/platform.h"
#include "capture_files/capture_files.h"
#include "game/game_build.h"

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

std::string LevelFolderPath(const std::string& levelName) {
  std::vector<std::string> existing;
  // A root that cannot be listed (not made yet) holds no folder whose name
  // differs only in case: the level keeps its plain name, and making its
  // folder says what is wrong with the root.
  const Result listed = g_platform.listFolder(kCaptureRootFolder, &existing);
  return std::string(kCaptureRootFolder) + "\\" +
         LevelFolderName(levelName, listed.Ok() ? existing : std::vector<std::string>{});
}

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

namespace {

// The name with what Windows cannot take replaced; `changed` when anything
// had to be (or the name is unusable as it is).
std::string Sanitised(const std::string& name, bool* changed) {
  std::string safe = name;
  for (char& c : safe) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x20 || code >= 0x7f || std::strchr("<>:\"/\\|?*~", c) != nullptr) c = '_';
  }
  while (!safe.empty() && (safe.back() == '.' || safe.back() == ' ')) safe.pop_back();
  const bool reserved = IsReservedDeviceName(safe);
  *changed = safe != name || safe.empty() || reserved || safe.size() > kMaxFolderName;
  if (reserved) safe = "_" + safe;
  if (safe.empty()) safe = "unnamed";
  return safe;
}

std::string HashedFolderName(const std::string& safe, const std::string& name) {
  constexpr std::size_t kKept = kMaxFolderName - 17;
  return safe.substr(0, kKept) + "~" + NameHash(name);
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

std::string SafeFolderName(const std::string& name) {
  bool changed = false;
  const std::string safe = Sanitised(name, &changed);
  return changed ? HashedFolderName(safe, name) : safe;
}

std::string LevelFolderName(const std::string& levelName, const std::vector<std::string>& existing) {
  const std::string safe = SafeFolderName(levelName);
  for (const std::string& folder : existing) {
    if (folder != safe && SameIgnoringCase(folder, safe)) {
      bool changed = false;
      return HashedFolderName(Sanitised(levelName, &changed), levelName);
    }
  }
  return safe;
}
