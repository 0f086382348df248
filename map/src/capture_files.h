#pragma once
// The two text files the library writes into a map folder: info.txt (tile
// side, cells per side, cell size and the cell centres at six digits) and
// run.txt (the request's exact values). Both are read from memory, so the
// parsers can be tested on any bytes.
#include <string>
#include <string_view>
#include <vector>

namespace vmap {

struct CellCentre {
  float x = 0.0f;
  float z = 0.0f;
};

struct InfoText {
  int tileSide = 0;
  int cells = 0;
  float cellSize = 0.0f;
  // rows[r][c]: centre of row r, column c, as far as the file got.
  std::vector<std::vector<CellCentre>> rows;
  // Why the file is unfinished (a run cut short); empty when every row and
  // every line end is there.
  std::vector<std::string> unfinished;
  bool Complete() const { return unfinished.empty(); }
};

// Fails on a file that is not info.txt: a header line missing or not a
// number, a cell entry that does not read as two numbers, more rows or
// entries than cells. An info.txt cut short is read as far as it goes.
bool ParseInfoText(std::string_view text, InfoText& info, std::string& error);

struct RunText {
  std::string request;  // 16 lower-case hex digits
  int level = 0;
  int levels = 0;
  float corner1X = 0.0f, corner1Z = 0.0f, corner2X = 0.0f, corner2Z = 0.0f;
  float cellSize = 0.0f;
  int cells = 0;
  float firstCellX = 0.0f, firstCellZ = 0.0f;
  int width = 0;
  int height = 0;
  std::string state;  // running, done, cancelled or stopped
};

// Fails on a missing or unreadable key or a value out of range; unknown keys
// are ignored.
bool ParseRunText(std::string_view text, RunText& run, std::string& error);

// Numbers as the library prints them (%g or %.9g forms: "3", "-0", "1e+06",
// "1.5e-05"). The whole text must be the number.
bool ParseFloat(std::string_view text, float& value);
bool ParseInt(std::string_view text, int& value);

// The lines of a text file with LF or CR LF ends; `lastEnded` says whether
// the last line had its end.
std::vector<std::string_view> SplitLines(std::string_view text, bool& lastEnded);

}  // namespace vmap
