/*
 * Parses info.txt and run.txt from bytes in memory. SplitLines breaks the text into lines and
 * reports whether the last one ended; both parsers treat an unended last line as possibly cut off
 * mid-write. ParseInfoText reads three header lines and then rows of bar-terminated "x z" entries,
 * and it records a file cut short instead of failing. ParseRunText gathers key=value lines into a
 * map, then takes each required key in a fixed order and checks its range. The error texts never
 * name the file's path.
 */
#include "capture_files.h"

#include <charconv>
#include <cmath>
#include <map>

namespace vmap {
namespace {

// Tiles are TGA images, whose sides are 16-bit.
constexpr int kMaxTileSide = 65535;
// A million tiles per map, far beyond any capture of a level; keeps a
// garbage count from asking for billions of tiles.
constexpr int kMaxCells = 1024;

// Shows at most 40 bytes and turns any control or non-ASCII byte into '?'. Longer text ends in
// ..." so a 50-byte line shows its first 40 bytes.
std::string Quote(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::string shown(text.substr(0, kShown));
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '?';
  }
  return "\"" + shown + (text.size() > kShown ? "...\"" : "\"");
}

// Splits at spaces and tabs only, and runs of blanks make no empty words: "  1  2 " gives two
// words.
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

// Empty text passes; the caller checks for 16 digits first.
bool IsLowerHex(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

bool ParseFloat(std::string_view text, float& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  // General format takes both fixed and exponent forms. Leading blanks or '+', trailing text and
  // out-of-range values fail, and isfinite rejects "inf" and "nan", which from_chars would accept.
  const auto result = std::from_chars(text.data(), end, value, std::chars_format::general);
  return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

bool ParseInt(std::string_view text, int& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  // Overflow sets an error code and trailing text leaves ptr short of the end, so both fail.
  const auto result = std::from_chars(text.data(), end, value);
  return result.ec == std::errc() && result.ptr == end;
}

std::vector<std::string_view> SplitLines(std::string_view text, bool& lastEnded) {
  std::vector<std::string_view> lines;
  // Empty text gives no lines, with lastEnded true.
  lastEnded = true;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      // A last line without '\n' is kept as it stands: "a\r\nb" gives {"a", "b"} with lastEnded
      // false, while "a\n" gives {"a"} with it true.
      lines.push_back(text.substr(start));
      lastEnded = false;
      break;
    }
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool ParseInfoText(std::string_view text, InfoText& info, std::string& error) {
  info = InfoText{};
  if (text.find('\0') != std::string_view::npos) {
    error = "holds binary data, not text";
    return false;
  }
  bool lastEnded = true;
  std::vector<std::string_view> lines = SplitLines(text, lastEnded);
  // A header line is only trusted once its end is written.
  const std::size_t headerLines = lastEnded ? lines.size() : lines.size() - 1;
  if (headerLines < 3) {
    error = "ends after " + std::to_string(headerLines) + " of its 3 header lines";
    return false;
  }
  if (!ParseInt(lines[0], info.tileSide) || info.tileSide <= 0 || info.tileSide > kMaxTileSide) {
    error = "line 1: tile side " + Quote(lines[0]) + " is not a whole number from 1 to 65535";
    return false;
  }
  float cells = 0.0f;
  // The count is read as a float, so "1e+03" is accepted while 2.5 fails the floor test.
  if (!ParseFloat(lines[1], cells) || cells < 1.0f || cells > kMaxCells || cells != std::floor(cells)) {
    error = "line 2: cell count " + Quote(lines[1]) + " is not a whole number from 1 to 1024";
    return false;
  }
  info.cells = static_cast<int>(cells);
  if (!ParseFloat(lines[2], info.cellSize) || !(info.cellSize > 0.0f)) {
    error = "line 3: cell size " + Quote(lines[2]) + " is not a positive number";
    return false;
  }
  if (lines.size() > 3 + static_cast<std::size_t>(info.cells)) {
    for (std::size_t i = 3 + info.cells; i < lines.size(); ++i) {
      if (!lines[i].empty()) {
        error = "line " + std::to_string(i + 1) + ": more rows than the " + std::to_string(info.cells) + " cells";
        return false;
      }
    }
  }
  for (std::size_t i = 3; i < lines.size() && i < 3 + static_cast<std::size_t>(info.cells); ++i) {
    // A row counts as ended unless it is the last line and the text lacked its final '\n'.
    const bool ended = lastEnded || i + 1 < lines.size();
    std::string_view line = lines[i];
    // Entries end in '|'; text after the last one is an entry being written.
    const std::size_t lastBar = line.rfind('|');
    const std::string_view tail = lastBar == std::string_view::npos ? line : line.substr(lastBar + 1);
    if (!Words(tail).empty()) {
      if (ended) {
        error = "line " + std::to_string(i + 1) + ": entry " + Quote(tail) + " does not end in '|'";
        return false;
      }
      // An unended "1 2|3 4|5" keeps "1 2|3 4|", giving two entries; the same line with its end
      // fails instead.
      line = lastBar == std::string_view::npos ? std::string_view() : line.substr(0, lastBar + 1);
    }
    std::vector<CellCentre> row;
    std::size_t start = 0;
    // Each entry runs up to the next bar; an empty row line yields no entries.
    while (start < line.size()) {
      const std::size_t bar = line.find('|', start);
      const std::string_view entry = line.substr(start, bar - start);
      const std::vector<std::string_view> words = Words(entry);
      CellCentre centre;
      if (words.size() != 2 || !ParseFloat(words[0], centre.x) || !ParseFloat(words[1], centre.z)) {
        error = "line " + std::to_string(i + 1) + ": entry " + Quote(entry) + " is not \"x z\"";
        return false;
      }
      row.push_back(centre);
      start = bar + 1;
    }
    if (row.size() > static_cast<std::size_t>(info.cells)) {
      error = "line " + std::to_string(i + 1) + ": " + std::to_string(row.size()) + " entries for " +
              std::to_string(info.cells) + " cells";
      return false;
    }
    if (row.size() < static_cast<std::size_t>(info.cells)) {
      // Row numbers here count from 0, so the first row after the header is "row 0".
      info.unfinished.push_back("row " + std::to_string(i - 3) + " has " + std::to_string(row.size()) + " of " +
                                std::to_string(info.cells) + " entries");
    } else if (!ended) {
      info.unfinished.push_back("row " + std::to_string(i - 3) + " has no line end");
    }
    info.rows.push_back(std::move(row));
  }
  // Row lines missing altogether are recorded too, as a count against the cells.
  if (info.rows.size() < static_cast<std::size_t>(info.cells)) {
    info.unfinished.push_back("has " + std::to_string(info.rows.size()) + " of " + std::to_string(info.cells) +
                              " rows");
  }
  return true;
}

bool ParseRunText(std::string_view text, RunText& run, std::string& error) {
  run = RunText{};
  if (text.find('\0') != std::string_view::npos) {
    error = "holds binary data, not text";
    return false;
  }
  bool lastEnded = true;
  const std::vector<std::string_view> lines = SplitLines(text, lastEnded);
  // With std::less<> the map can be searched with a const char* key, and emplace keeps the first
  // value when a key repeats.
  std::map<std::string, std::string_view, std::less<>> values;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A last line without its end may be cut short: not trusted.
    if (i + 1 == lines.size() && !lastEnded) break;
    if (lines[i].empty()) continue;
    const std::size_t equals = lines[i].find('=');
    if (equals == std::string_view::npos) {
      error = "line " + std::to_string(i + 1) + ": " + Quote(lines[i]) + " is not key=value";
      return false;
    }
    // The key ends at the first '=', so a value may itself contain '='.
    values.emplace(std::string(lines[i].substr(0, equals)), lines[i].substr(equals + 1));
  }
  std::string_view value;
  // take sets the shared `value` that bad then quotes, so each check must follow its own take.
  const auto take = [&](const char* key) {
    const auto found = values.find(key);
    if (found == values.end()) {
      error = std::string("no ") + key + " (the file ends early or is not a run file)";
      return false;
    }
    value = found->second;
    return true;
  };
  const auto bad = [&](const char* key, const char* what) {
    error = std::string(key) + " " + Quote(value) + " is not " + what;
    return false;
  };
  struct FloatKey {
    const char* key;
    float* target;
  };
  struct IntKey {
    const char* key;
    int* target;
    int minimum;
  };
  if (!take("request")) return false;
  if (value.size() != 16 || !IsLowerHex(value)) return bad("request", "16 lower-case hex digits");
  run.request = std::string(value);
  // level may be 0; every other count must be at least 1.
  for (const IntKey& key :
       {IntKey{"level", &run.level, 0}, IntKey{"levels", &run.levels, 1}, IntKey{"cells", &run.cells, 1},
        IntKey{"width", &run.width, 1}, IntKey{"height", &run.height, 1}}) {
    if (!take(key.key)) return false;
    if (!ParseInt(value, *key.target) || *key.target < key.minimum) return bad(key.key, "a whole number in range");
  }
  // Levels count from 0: level=3 with levels=3 fails.
  if (run.level >= run.levels) {
    error = "level=" + std::to_string(run.level) + " is not below levels=" + std::to_string(run.levels);
    return false;
  }
  // cells and height get the same caps as info.txt's cell count and tile side.
  if (run.cells > kMaxCells || run.height > kMaxTileSide) {
    error = "cells or height beyond what a capture can hold";
    return false;
  }
  for (const FloatKey& key : {FloatKey{"corner1_x", &run.corner1X}, FloatKey{"corner1_z", &run.corner1Z},
                              FloatKey{"corner2_x", &run.corner2X}, FloatKey{"corner2_z", &run.corner2Z},
                              FloatKey{"cell_size", &run.cellSize}, FloatKey{"first_cell_x", &run.firstCellX},
                              FloatKey{"first_cell_z", &run.firstCellZ}}) {
    if (!take(key.key)) return false;
    if (!ParseFloat(value, *key.target)) return bad(key.key, "a number");
  }
  // The corners and first-cell centre may be any finite numbers; only cell_size must be positive.
  if (!(run.cellSize > 0.0f)) {
    error = "cell_size is not positive";
    return false;
  }
  if (!take("state")) return false;
  if (value != "running" && value != "done" && value != "cancelled" && value != "stopped") {
    return bad("state", "running, done, cancelled or stopped");
  }
  run.state = std::string(value);
  return true;
}

}  // namespace vmap
