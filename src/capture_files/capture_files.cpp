/*
 * Names, checks, writes and parses the files of a capture: tile images named grid_R_C.tga,
 * numbered mapN folders, uncompressed TGA headers, an info file of grid sizes and cell centres,
 * and a run file of key=value lines. Writers and readers come in pairs: InfoText with
 * ParseInfoFile, RunFileText with ParseRunFile, EscapedLine with UnescapeLine, and each format's
 * names and numbers are written only in forms the matching reader accepts. Both file parsers split
 * text with SplitLines and treat a last line without its line end as possibly still being written.
 * No state is kept between calls, and reasons for failure quote values only through Shown.
 */
#include "capture_files/capture_files.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

namespace {

// A value as a reason may quote it: cut short, printable characters only.
std::string Shown(std::string_view text) {
  // Values longer than 40 characters are cut to their first 40 and marked with "...", so a reason
  // stays short; e.g. a 50-character value shows 40 characters and the dots.
  constexpr std::size_t kShown = 40;
  std::string shown(text.substr(0, kShown));
  for (char& c : shown) {
    // Control bytes, DEL and every non-ASCII byte become '?', so a quoted value cannot break or
    // garble the reason's line.
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '?';
  }
  return text.size() > kShown ? shown + "..." : shown;
}

// The lines of a text with CR LF or LF ends; `lastEnded` says whether the
// last line had its end.
std::vector<std::string_view> SplitLines(std::string_view text, bool* lastEnded) {
  std::vector<std::string_view> lines;
  *lastEnded = true;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // No '\n' after start: the rest is a last line without its end. An empty text, or one ending
    // in '\n', adds no such line and leaves lastEnded true; e.g. "a\r\nb" gives "a" and "b" with
    // lastEnded false.
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      *lastEnded = false;
      break;
    }
    std::string_view line = text.substr(start, end - start);
    // Only one '\r' directly before the '\n' is removed; a '\r' elsewhere stays part of the line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Splits on spaces and tabs only; a run of them is one gap, and leading or trailing blanks add no
// empty word.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

bool ParseHexId(std::string_view text, std::uint64_t* value) {
  // Exactly 16 lower-case hex digits; upper case, a sign or a "0x" prefix are refused here even
  // where from_chars would take them.
  if (text.size() != 16) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return std::from_chars(text.data(), text.data() + text.size(), *value, 16).ec == std::errc();
}

// Little-endian: low byte first; e.g. bytes 0x00 0x01 give 256.
std::uint16_t Little16(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)); }

}  // namespace

// e.g. row 2, column 3 gives "grid_2_3".
std::string TileName(int row, int column) { return "grid_" + std::to_string(row) + "_" + std::to_string(column); }

std::string TileFileName(int row, int column) { return TileName(row, column) + ".tga"; }

bool ParseTileFileName(std::string_view name, int* row, int* column) {
  constexpr std::string_view kPrefix = "grid_";
  constexpr std::string_view kSuffix = ".tga";
  // The name must be longer than prefix and suffix together, so "grid_.tga" with an empty stem is
  // refused.
  if (name.size() <= kPrefix.size() + kSuffix.size() || name.substr(0, kPrefix.size()) != kPrefix ||
      name.substr(name.size() - kSuffix.size()) != kSuffix) {
    return false;
  }
  const std::string_view stem = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  // The first underscore splits row from column; in "grid_1_2_3.tga" the column text "2_3" is
  // refused by ParseIntText.
  const std::size_t underscore = stem.find('_');
  if (underscore == std::string_view::npos) return false;
  const std::string_view rowText = stem.substr(0, underscore);
  const std::string_view columnText = stem.substr(underscore + 1);
  long long r = 0, c = 0;
  // Canonical decimal only, so grid_01_2.tga is not a second name of grid_1_2.tga.
  if (!ParseIntText(rowText, &r) || !ParseIntText(columnText, &c) || r < 0 || c < 0 || r >= kMaxCellsPerSide ||
      c >= kMaxCellsPerSide) {
    return false;
  }
  // Printing the numbers back must give the same text, which refuses leading zeros and "-0"; e.g.
  // "01" parses as 1 but prints as "1".
  if (std::to_string(r) != rowText || std::to_string(c) != columnText) return false;
  *row = static_cast<int>(r);
  *column = static_cast<int>(c);
  return true;
}

std::string MapFolderPath(const std::string& levelFolder, int number) {
  // e.g. number 3 gives the level folder followed by "\map3".
  return levelFolder + "\\map" + std::to_string(number);
}

// Returns 0 for any name that is not "map" plus a canonical number from 1 to kMaxMapFolderNumber,
// so 0 means no map folder; e.g. "map07" and "map0" both give 0.
int ParseMapFolderName(std::string_view name) {
  constexpr std::string_view kPrefix = "map";
  if (name.size() <= kPrefix.size() || name.substr(0, kPrefix.size()) != kPrefix) return 0;
  const std::string_view digits = name.substr(kPrefix.size());
  long long number = 0;
  if (!ParseIntText(digits, &number) || number < 1 || number > kMaxMapFolderNumber) return 0;
  if (std::to_string(number) != digits) return 0;
  return static_cast<int>(number);
}

bool HasPartialSuffix(std::string_view name) {
  constexpr std::string_view kSuffix = kPartialSuffix;
  // The suffix alone is not a partial name: something must come before it.
  return name.size() > kSuffix.size() && name.substr(name.size() - kSuffix.size()) == kSuffix;
}

// Checks a tile's header bytes and its file size against a side x side uncompressed image; on
// false, why gets a reason phrase with the numbers found.
bool TileFileMatches(const std::uint8_t* header, std::size_t headerBytes, std::uint64_t fileSize, std::uint32_t side,
                     std::string* why) {
  if (headerBytes < kTgaHeaderSize) {
    *why = "is " + std::to_string(fileSize) + " bytes, shorter than a TGA header";
    return false;
  }
  const int type = header[2];
  const int depth = header[16];
  // TGA byte 0 is the image ID length and byte 1 the colour-map type; with both 0 the pixels
  // follow the header directly. Type 2 is uncompressed true colour and type 3 uncompressed
  // greyscale.
  const bool uncompressed = header[0] == 0 && header[1] == 0 && (type == 2 || type == 3);
  // Greyscale must be 8 bits a pixel; true colour 16, 24 or 32.
  const bool knownDepth = type == 3 ? depth == 8 : (depth == 16 || depth == 24 || depth == 32);
  if (!uncompressed || !knownDepth) {
    *why = "is not an uncompressed TGA of 8, 16, 24 or 32 bits a pixel";
    return false;
  }
  // Width and height are 16-bit little-endian fields at offsets 12 and 14 of the TGA header.
  const std::uint32_t width = Little16(header + 12);
  const std::uint32_t height = Little16(header + 14);
  if (width != side || height != side) {
    *why = "is " + std::to_string(width) + " x " + std::to_string(height) + ", not " + std::to_string(side) + " square";
    return false;
  }
  // Header plus side*side pixels of depth/8 bytes, widened to 64 bits before multiplying; e.g.
  // side 256 at 24 bits adds 196608 bytes. Any trailing data after the pixels makes the size
  // differ and fails.
  const std::uint64_t expected =
      kTgaHeaderSize + static_cast<std::uint64_t>(side) * side * static_cast<std::uint64_t>(depth / 8);
  if (fileSize != expected) {
    *why = "is " + std::to_string(fileSize) + " bytes, not the " + std::to_string(expected) + " of its header";
    return false;
  }
  return true;
}

// Writes no terminating NUL and returns the number of characters; buffer must hold kFloatTextSize
// bytes.
std::size_t FormatInfoFloat(float value, char* buffer) {
  // to_chars in general format with a precision is printf's %g, in the "C"
  // locale and with two-digit exponents whatever the C runtime does.
  const auto result =
      std::to_chars(buffer, buffer + kFloatTextSize, static_cast<double>(value), std::chars_format::general, 6);
  return static_cast<std::size_t>(result.ptr - buffer);
}

std::string InfoFloatText(float value) {
  // The returned length bounds the string, as no NUL is written.
  char text[kFloatTextSize];
  return std::string(text, FormatInfoFloat(value, text));
}

// 9 significant digits print any float so that reading the text back gives the same float, unlike
// the 6 digits of the info file.
std::string RunFloatText(float value) {
  char text[kFloatTextSize];
  const auto result =
      std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::general, 9);
  return std::string(text, result.ptr);
}

bool ParseFloatText(std::string_view text, float* value) {
  if (text.empty()) return false;
  // Read as double, as the writer printed the value widened to double.
  double wide = 0.0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, wide, std::chars_format::general);
  // The whole text must be one number: trailing characters, a leading '+' or blank, "inf", "nan"
  // and values beyond double's range are all refused.
  if (result.ec != std::errc() || result.ptr != end || !std::isfinite(wide)) return false;
  const float narrow = static_cast<float>(wide);
  if (!std::isfinite(narrow)) return false;
  *value = narrow;
  return true;
}

// The whole text must be an optional '-' and digits; '+', blanks and values beyond long long's
// range fail.
bool ParseIntText(std::string_view text, long long* value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, *value);
  return result.ec == std::errc() && result.ptr == end;
}

// Writes three header lines (tile side, cell count, cell size) and then one line per row with each
// centre as "x z|", every line ending in CR LF; e.g. a centre (1.5, -2) becomes "1.5 -2|".
std::string InfoText(const InfoFile& info) {
  std::string text = std::to_string(info.tileSide) + "\r\n";
  text += InfoFloatText(static_cast<float>(info.cells)) + "\r\n";
  text += InfoFloatText(info.cellSize) + "\r\n";
  // Room for two numbers, a space and a bar; the entry is appended by its length, so it needs no
  // NUL.
  char entry[2 * kFloatTextSize + 2];
  for (const std::vector<InfoCentre>& row : info.rows) {
    for (const InfoCentre& centre : row) {
      std::size_t length = FormatInfoFloat(centre.x, entry);
      entry[length++] = ' ';
      length += FormatInfoFloat(centre.z, entry + length);
      entry[length++] = '|';
      text.append(entry, length);
    }
    text += "\r\n";
  }
  return text;
}

// Success does not mean complete: short rows, missing rows and a last row without its end go to
// info->unfinished instead of failing, so a file still growing row by row can be read.
bool ParseInfoFile(std::string_view text, InfoFile* info, std::string* error) {
  *info = InfoFile{};
  if (text.find('\0') != std::string_view::npos) {
    *error = "holds binary data, not text";
    return false;
  }
  bool lastEnded = true;
  const std::vector<std::string_view> lines = SplitLines(text, &lastEnded);
  // A header line is only trusted once its end is written.
  const std::size_t headerLines = lastEnded ? lines.size() : lines.size() - 1;
  if (headerLines < 3) {
    *error = "ends after " + std::to_string(headerLines) + " of its 3 header lines";
    return false;
  }
  long long side = 0;
  if (!ParseIntText(lines[0], &side) || side < 1 || side > kMaxTileSide) {
    *error =
        "line 1: tile side \"" + Shown(lines[0]) + "\" is not a whole number from 1 to " + std::to_string(kMaxTileSide);
    return false;
  }
  info->tileSide = static_cast<std::uint32_t>(side);
  float cells = 0.0f;
  // The cell count is written with the float formatter, so it is read as a float and must be
  // whole; "10" passes, "10.5" and "0" fail.
  if (!ParseFloatText(lines[1], &cells) || cells < 1.0f || cells > kMaxCellsPerSide || cells != std::floor(cells)) {
    *error = "line 2: cell count \"" + Shown(lines[1]) + "\" is not a whole number from 1 to " +
             std::to_string(kMaxCellsPerSide);
    return false;
  }
  info->cells = static_cast<int>(cells);
  // Zero and negative cell sizes fail; ParseFloatText has already refused non-finite ones.
  if (!ParseFloatText(lines[2], &info->cellSize) || !(info->cellSize > 0.0f)) {
    *error = "line 3: cell size \"" + Shown(lines[2]) + "\" is not a positive number";
    return false;
  }
  const std::size_t rowsEnd = 3 + static_cast<std::size_t>(info->cells);
  for (std::size_t i = rowsEnd; i < lines.size(); ++i) {
    if (!lines[i].empty()) {
      *error = "line " + std::to_string(i + 1) + ": more rows than the " + std::to_string(info->cells) + " cells";
      return false;
    }
  }
  for (std::size_t i = 3; i < lines.size() && i < rowsEnd; ++i) {
    // Every line but the last has its end; the last has one only if the text ended in a line end.
    const bool ended = lastEnded || i + 1 < lines.size();
    std::string_view line = lines[i];
    // Entries end in '|'; text after the last one is an entry being written.
    const std::size_t lastBar = line.rfind('|');
    const std::string_view tail = lastBar == std::string_view::npos ? line : line.substr(lastBar + 1);
    // Words after the last bar are a partial entry: an error on an ended line, but dropped from
    // the open last line; e.g. an open "1 2|3" keeps "1 2|".
    if (!Words(tail).empty()) {
      if (ended) {
        *error = "line " + std::to_string(i + 1) + ": entry \"" + Shown(tail) + "\" does not end in '|'";
        return false;
      }
      line = lastBar == std::string_view::npos ? std::string_view() : line.substr(0, lastBar + 1);
    }
    std::vector<InfoCentre> row;
    std::size_t start = 0;
    while (start < line.size()) {
      const std::size_t bar = line.find('|', start);
      // With no further bar, the entry runs to the line's end; blanks after the last bar thus form
      // an entry with no words and fail the "x z" check.
      const std::string_view entry = line.substr(start, bar - start);
      const std::vector<std::string_view> words = Words(entry);
      InfoCentre centre;
      if (words.size() != 2 || !ParseFloatText(words[0], &centre.x) || !ParseFloatText(words[1], &centre.z)) {
        *error = "line " + std::to_string(i + 1) + ": entry \"" + Shown(entry) + "\" is not \"x z\"";
        return false;
      }
      // Checked after the entry parses, so the reason here is a well-formed entry past the cell
      // count.
      if (row.size() == static_cast<std::size_t>(info->cells)) {
        *error = "line " + std::to_string(i + 1) + ": more entries than the " + std::to_string(info->cells) + " cells";
        return false;
      }
      row.push_back(centre);
      start = bar + 1;
    }
    if (row.size() < static_cast<std::size_t>(info->cells)) {
      info->unfinished.push_back("row " + std::to_string(i - 3) + " has " + std::to_string(row.size()) + " of " +
                                 std::to_string(info->cells) + " entries");
    } else if (!ended) {
      info->unfinished.push_back("row " + std::to_string(i - 3) + " has no line end");
    }
    info->rows.push_back(std::move(row));
  }
  // Fewer row lines than cells is noted as unfinished, not an error.
  if (info->rows.size() < static_cast<std::size_t>(info->cells)) {
    info->unfinished.push_back("has " + std::to_string(info->rows.size()) + " of " + std::to_string(info->cells) +
                               " rows");
  }
  return true;
}

// These names are the run file's state values; ParseRunFile matches them back. The return after
// the switch covers values outside the enum.
const char* RunStateName(RunState state) {
  switch (state) {
    case RunState::kRunning:
      return "running";
    case RunState::kDone:
      return "done";
    case RunState::kCancelled:
      return "cancelled";
    case RunState::kStopped:
      return "stopped";
  }
  return "running";
}

std::string RunFileText(const RunRecord& r) {
  char id[17];
  // 16 zero-padded lower-case hex digits, the form ParseHexId requires; id holds them plus the
  // NUL.
  std::snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(r.requestId));
  // The file's key order; ParseRunFile accepts the keys in any order.
  const std::pair<const char*, std::string> lines[] = {
      {"request", id},
      {"level", std::to_string(r.level)},
      {"levels", std::to_string(r.levels)},
      {"corner1_x", RunFloatText(r.corner1.x)},
      {"corner1_z", RunFloatText(r.corner1.z)},
      {"corner2_x", RunFloatText(r.corner2.x)},
      {"corner2_z", RunFloatText(r.corner2.z)},
      {"cell_size", RunFloatText(r.cellSize)},
      {"cells", std::to_string(r.cells)},
      {"first_cell_x", RunFloatText(r.firstCell.x)},
      {"first_cell_z", RunFloatText(r.firstCell.z)},
      {"width", std::to_string(r.width)},
      {"height", std::to_string(r.height)},
      {"state", RunStateName(r.state)},
      {"settle_frames", std::to_string(r.settleFrames)},
      {"settle_ms", std::to_string(r.settleMs)},
      {"until_still", r.untilStill ? "1" : "0"},
  };
  std::string text;
  for (const auto& [key, value] : lines) text += std::string(key) + "=" + value + "\r\n";
  // Escaped so a line break or other control byte in the name cannot split the line.
  if (!r.levelName.empty()) text += "level_name=" + EscapedLine(r.levelName) + "\r\n";
  if (!r.unproven.empty()) {
    // "unproven=grid_0_1,grid_2_2"
    text += "unproven=";
    // Only the first kMaxUnprovenNamed tiles are named; the rest are counted into unproven_more,
    // e.g. an unprovenMore of 2 with three tiles past the limit writes unproven_more=5.
    const std::size_t named = std::min(r.unproven.size(), static_cast<std::size_t>(kMaxUnprovenNamed));
    for (std::size_t i = 0; i < named; ++i) {
      if (i > 0) text += ",";
      text += TileName(r.unproven[i].first, r.unproven[i].second);
    }
    text += "\r\n";
    const long long more = r.unprovenMore + static_cast<long long>(r.unproven.size() - named);
    if (more > 0) text += "unproven_more=" + std::to_string(more) + "\r\n";
  }
  return text;
}

namespace {

// Indexes kRunKeys and ParseRunFile's values and seen arrays; the two lists must stay in the same
// order.
enum class RunKey {
  kRequest,
  kLevel,
  kLevels,
  kCorner1X,
  kCorner1Z,
  kCorner2X,
  kCorner2Z,
  kCellSize,
  kCells,
  kFirstCellX,
  kFirstCellZ,
  kWidth,
  kHeight,
  kState,
  kSettleFrames,
  kSettleMs,
  kUntilStill,
  kLevelName,
  kUnproven,
  kUnprovenMore,
  kCount
};

constexpr const char* kRunKeys[] = {"request",      "level",       "levels",     "corner1_x", "corner1_z",
                                    "corner2_x",    "corner2_z",   "cell_size",  "cells",     "first_cell_x",
                                    "first_cell_z", "width",       "height",     "state",     "settle_frames",
                                    "settle_ms",    "until_still", "level_name", "unproven",  "unproven_more"};
// Fails the build if a key is added to one list and not the other.
static_assert(sizeof kRunKeys / sizeof kRunKeys[0] == static_cast<std::size_t>(RunKey::kCount));
// The pace keys, the level's name and the unproven tiles came later: a file
// without them is still whole.
constexpr int kFirstOptionalKey = static_cast<int>(RunKey::kSettleFrames);

// An integer key within [low, high]; the reason names the key and value.
bool TakeInt(std::string_view text, const char* key, long long low, long long high, long long* value,
             std::string* error) {
  // Both bounds are inclusive and may come from values read earlier; e.g. level's upper bound is
  // levels - 1.
  if (ParseIntText(text, value) && *value >= low && *value <= high) return true;
  *error = std::string("says ") + key + " " + Shown(text) + ", not a whole number from " + std::to_string(low) +
           " to " + std::to_string(high);
  return false;
}

bool TakeFloat(std::string_view text, const char* key, float* value, std::string* error) {
  if (ParseFloatText(text, value)) return true;
  *error = std::string("says ") + key + " " + Shown(text) + ", not a finite number";
  return false;
}

// "grid_0_1,grid_2_2": each a tile of the grid, named once, at most
// kMaxUnprovenNamed of them; empty names none.
bool TakeUnprovenTiles(std::string_view text, int cells, std::vector<std::pair<int, int>>* tiles, std::string* error) {
  std::set<std::pair<int, int>> seen;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view name = text.substr(0, comma);
    int row = 0, column = 0;
    // Each name goes through the tile file name check, so only canonical names pass, and it must
    // also lie inside the cells x cells grid.
    if (!ParseTileFileName(std::string(name) + ".tga", &row, &column) || row >= cells || column >= cells) {
      *error = "says unproven " + Shown(name) + ", not a tile of its " + std::to_string(cells) + " x " +
               std::to_string(cells) + " grid";
      return false;
    }
    if (!seen.insert({row, column}).second) {
      *error = "says unproven " + Shown(name) + " twice";
      return false;
    }
    // Checked before each push, so at most kMaxUnprovenNamed tiles are taken.
    if (tiles->size() == static_cast<std::size_t>(kMaxUnprovenNamed)) {
      *error = "names more than " + std::to_string(kMaxUnprovenNamed) + " unproven tiles";
      return false;
    }
    tiles->push_back({row, column});
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
    // A trailing comma fails, while an empty value names no tiles at all.
    if (text.empty()) {
      *error = "says unproven with a name missing after its last comma";
      return false;
    }
  }
  return true;
}

}  // namespace

bool ParseRunFile(std::string_view text, RunRecord* record, std::string* error) {
  // Size is checked before splitting, bounding the work done on any input.
  if (text.size() > kMaxRunFileBytes) {
    *error = "is larger than " + std::to_string(kMaxRunFileBytes) + " bytes";
    return false;
  }
  if (text.find('\0') != std::string_view::npos) {
    *error = "holds binary data, not text";
    return false;
  }
  if (text.empty()) {
    *error = "is empty";
    return false;
  }
  bool lastEnded = true;
  const std::vector<std::string_view> lines = SplitLines(text, &lastEnded);
  constexpr int kKeyCount = static_cast<int>(RunKey::kCount);
  std::string_view values[kKeyCount];
  bool seen[kKeyCount] = {};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A last line without its end may be cut short: not trusted.
    if (i + 1 == lines.size() && !lastEnded) break;
    if (lines[i].empty()) continue;
    const std::size_t equals = lines[i].find('=');
    if (equals == std::string_view::npos) {
      *error = "line " + std::to_string(i + 1) + " \"" + Shown(lines[i]) + "\" is not key=value";
      return false;
    }
    const std::string_view key = lines[i].substr(0, equals);
    // Unknown keys are skipped without error; a known key twice fails. Values stay views into
    // text.
    for (int k = 0; k < kKeyCount; ++k) {
      if (key != kRunKeys[k]) continue;
      if (seen[k]) {
        *error = std::string("has ") + kRunKeys[k] + " twice";
        return false;
      }
      seen[k] = true;
      values[k] = lines[i].substr(equals + 1);
    }
  }
  for (int k = 0; k < kFirstOptionalKey; ++k) {
    if (!seen[k]) {
      *error = lastEnded ? std::string("has no ") + kRunKeys[k] : "is cut short (no " + std::string(kRunKeys[k]) + ")";
      return false;
    }
  }
  const auto value = [&values](RunKey key) { return values[static_cast<int>(key)]; };
  RunRecord r;
  if (!ParseHexId(value(RunKey::kRequest), &r.requestId)) {
    *error = "says request " + Shown(value(RunKey::kRequest)) + ", not 16 lower-case hex digits";
    return false;
  }
  long long level = 0, levels = 0, cells = 0, width = 0, height = 0;
  // levels is read first so level's range can depend on it; e.g. levels 3 allows level 0, 1 or 2.
  if (!TakeInt(value(RunKey::kLevels), "levels", 1, kMaxLevels, &levels, error) ||
      !TakeInt(value(RunKey::kLevel), "level", 0, levels - 1, &level, error)) {
    return false;
  }
  if (!ParseIntText(value(RunKey::kCells), &cells) || cells < 1 || cells > kMaxCellsPerSide) {
    *error = "says " + Shown(value(RunKey::kCells)) + " cells per side";
    return false;
  }
  if (!TakeInt(value(RunKey::kHeight), "height", 1, kMaxTileSide, &height, error) ||
      !TakeInt(value(RunKey::kWidth), "width", height, kMaxBackBufferWidth, &width, error)) {
    return false;
  }
  struct FloatKey {
    RunKey key;
    float* target;
  };
  for (const FloatKey& f : {FloatKey{RunKey::kCorner1X, &r.corner1.x}, FloatKey{RunKey::kCorner1Z, &r.corner1.z},
                            FloatKey{RunKey::kCorner2X, &r.corner2.x}, FloatKey{RunKey::kCorner2Z, &r.corner2.z},
                            FloatKey{RunKey::kCellSize, &r.cellSize}, FloatKey{RunKey::kFirstCellX, &r.firstCell.x},
                            FloatKey{RunKey::kFirstCellZ, &r.firstCell.z}}) {
    if (!TakeFloat(value(f.key), kRunKeys[static_cast<int>(f.key)], f.target, error)) return false;
  }
  // Zero and negative cell sizes fail; TakeFloat has already refused non-finite values.
  if (!(r.cellSize > 0.0f)) {
    *error = "says cell_size " + Shown(value(RunKey::kCellSize)) + ", not a positive number";
    return false;
  }
  // The last cell's centre must be a number too.
  const MapPoint last{static_cast<float>(cells - 1) * r.cellSize + r.firstCell.x,
                      static_cast<float>(cells - 1) * r.cellSize + r.firstCell.z};
  if (!std::isfinite(last.x) || !std::isfinite(last.z)) {
    *error = "says " + std::to_string(cells) + " cells of " + Shown(value(RunKey::kCellSize)) +
             ", beyond the range of a float";
    return false;
  }
  // The state must match one of RunStateName's names exactly.
  const RunState states[] = {RunState::kRunning, RunState::kDone, RunState::kCancelled, RunState::kStopped};
  bool known = false;
  for (RunState state : states) {
    if (value(RunKey::kState) == RunStateName(state)) {
      r.state = state;
      known = true;
    }
  }
  if (!known) {
    *error = "says state " + Shown(value(RunKey::kState)) + ", not running, done, cancelled or stopped";
    return false;
  }
  // Optional keys that are absent keep the values of a fresh RunRecord.
  long long settleFrames = r.settleFrames, settleMs = r.settleMs, untilStill = r.untilStill ? 1 : 0;
  if ((seen[static_cast<int>(RunKey::kSettleFrames)] &&
       !TakeInt(value(RunKey::kSettleFrames), "settle_frames", 1, 600, &settleFrames, error)) ||
      (seen[static_cast<int>(RunKey::kSettleMs)] &&
       !TakeInt(value(RunKey::kSettleMs), "settle_ms", 0, 60000, &settleMs, error)) ||
      (seen[static_cast<int>(RunKey::kUntilStill)] &&
       !TakeInt(value(RunKey::kUntilStill), "until_still", 0, 1, &untilStill, error))) {
    return false;
  }
  if (seen[static_cast<int>(RunKey::kLevelName)]) {
    const std::string_view name = value(RunKey::kLevelName);
    // The escaped text may be up to four times the limit, since one byte escapes to at most four
    // characters ("\x1f"); once unescaped, the name must be non-empty and within
    // kMaxLevelNameBytes.
    if (name.empty() || name.size() > kMaxLevelNameBytes * 4 || !UnescapeLine(name, &r.levelName) ||
        r.levelName.size() > kMaxLevelNameBytes) {
      *error = "says level_name " + Shown(name) + ", not a level's name";
      return false;
    }
  }
  if (seen[static_cast<int>(RunKey::kUnproven)] &&
      !TakeUnprovenTiles(value(RunKey::kUnproven), static_cast<int>(cells), &r.unproven, error)) {
    return false;
  }
  // Named tiles plus unproven_more may not exceed the grid's cells * cells tiles.
  const long long cellCount = cells * cells;
  if (seen[static_cast<int>(RunKey::kUnprovenMore)] &&
      !TakeInt(value(RunKey::kUnprovenMore), "unproven_more", 0, cellCount - static_cast<long long>(r.unproven.size()),
               &r.unprovenMore, error)) {
    return false;
  }
  // Narrowing happens only after every check, and record is written last, so a failed parse leaves
  // record unchanged.
  r.level = static_cast<int>(level);
  r.levels = static_cast<int>(levels);
  r.cells = static_cast<int>(cells);
  r.width = static_cast<std::uint32_t>(width);
  r.height = static_cast<std::uint32_t>(height);
  r.settleFrames = static_cast<int>(settleFrames);
  r.settleMs = static_cast<int>(settleMs);
  r.untilStill = untilStill != 0;
  *record = r;
  return true;
}

// Cuts to kMaxLevelNameBytes bytes, the same limit ParseRunFile puts on level_name.
std::string KeptLevelName(const std::string& name) { return name.substr(0, kMaxLevelNameBytes); }

// Backslash becomes "\\", control bytes and DEL become "\x" plus two lower-case hex digits, and
// all other bytes, non-ASCII included, pass through; e.g. a tab becomes "\x09".
std::string EscapedLine(std::string_view text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string line;
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (c == '\\') {
      line += "\\\\";
    } else if (code < 0x20 || code == 0x7f) {
      line += "\\x";
      line += kDigits[code >> 4];
      line += kDigits[code & 0xf];
    } else {
      line += c;
    }
  }
  return line;
}

bool UnescapeLine(std::string_view line, std::string* text) {
  text->clear();
  const auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto code = static_cast<unsigned char>(line[i]);
    // A raw control byte or DEL fails, as EscapedLine never writes one.
    if (code < 0x20 || code == 0x7f) return false;
    if (line[i] != '\\') {
      *text += line[i];
    } else if (i + 1 < line.size() && line[i + 1] == '\\') {
      *text += '\\';
      ++i;
    } else if (i + 3 < line.size() && line[i + 1] == 'x' && hex(line[i + 2]) >= 0 && hex(line[i + 3]) >= 0) {
      *text += static_cast<char>(hex(line[i + 2]) * 16 + hex(line[i + 3]));
      i += 3;
    } else {
      return false;
    }
  }
  return true;
}

// Columns step x and rows step z from the first cell's centre; e.g. cell size 2, first cell (10,
// 5), row 1, column 3 give (16, 7).
MapPoint RunCellCentre(const RunRecord& record, int row, int column) {
  const float x = static_cast<float>(column) * record.cellSize;
  const float z = static_cast<float>(row) * record.cellSize;
  return {x + record.firstCell.x, z + record.firstCell.z};
}
