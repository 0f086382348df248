#pragma once
// The files of a capture, read and written in one place for the library,
// the map tool and the tests: info.txt, run.txt, the tiles' names and the
// suffix of a file being written, with the limits every reader applies.
// Platform-free, no exceptions thrown on purpose, and every reader takes any
// bytes: nothing here trusts a file it did not just write.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/map_point.h"

// Limits of a capture. A file that says more than these is damaged, not big.
constexpr int kMaxCellsPerSide = 1024;
constexpr int kMaxLevels = 16;
constexpr std::uint32_t kMaxTileSide = 16384;
// A back buffer's width (run.txt's `width`): a TGA side is 16-bit.
constexpr std::uint32_t kMaxBackBufferWidth = 65535;
// The tiles run.txt names as not proven to show their cell, at most; a
// level with more names these and counts the rest.
constexpr int kMaxUnprovenNamed = 2048;
// run.txt is a few hundred bytes, and up to 16 for each tile it names as
// not proven; a reader reads at most this much of it.
constexpr std::size_t kMaxRunFileBytes = 4096 + 16 * kMaxUnprovenNamed;

// Where captures go, relative to the game's folder: "<root>\<level>\map<k>",
// one map folder a level of a request, numbered from 1 up.
constexpr char kCaptureRootFolder[] = ".\\Vantorel";
// The highest map folder number that is written and read back.
constexpr int kMaxMapFolderNumber = 999999999;
// "<levelFolder>\map<number>".
std::string MapFolderPath(const std::string& levelFolder, int number);
// The number of a map folder's name as MapFolderPath writes it ("map" and
// 1 to kMaxMapFolderNumber, no sign, no leading zero); 0 for any other name.
int ParseMapFolderName(std::string_view name);

// What a file is called while it is being written.
constexpr char kPartialSuffix[] = ".partial";
constexpr char kInfoFileName[] = "info.txt";
constexpr char kRunFileName[] = "run.txt";

// "grid_<row>_<column>" and the tile's file name, "grid_<row>_<column>.tga".
std::string TileName(int row, int column);
std::string TileFileName(int row, int column);
// Row and column of a tile's file name written as TileFileName writes it
// (no sign, no leading zero); false for any other name.
bool ParseTileFileName(std::string_view name, int* row, int* column);
bool HasPartialSuffix(std::string_view name);

// A written tile: the 18-byte TGA header the library writes for a square of
// `side` (uncompressed, 8, 16, 24 or 32 bits a pixel, nothing after the
// pixels) and a file of exactly the size that header promises. False, with
// what is wrong, for anything else (a file cut short, another side).
constexpr std::size_t kTgaHeaderSize = 18;
bool TileFileMatches(const std::uint8_t* header, std::size_t headerBytes, std::uint64_t fileSize, std::uint32_t side,
                     std::string* why);

// Numbers. info.txt's floats are printf's %g (six significant digits) of
// the value widened to double; run.txt's are %.9g, which reads back to the
// same bits. Both without the C runtime's formatting.
constexpr std::size_t kFloatTextSize = 32;
std::size_t FormatInfoFloat(float value, char* buffer);
std::string InfoFloatText(float value);
std::string RunFloatText(float value);
// The whole text must be a finite number in the forms above.
bool ParseFloatText(std::string_view text, float* value);
// The whole text must be a decimal integer.
bool ParseIntText(std::string_view text, long long* value);

// info.txt: the tile side, cells per side, the cell size, then one line per
// row of centres ("x z|" per cell), CR LF line ends.
struct InfoCentre {
  float x = 0.0f;
  float z = 0.0f;
};

struct InfoFile {
  std::uint32_t tileSide = 0;
  int cells = 0;
  float cellSize = 0.0f;
  // rows[r][c]: centre of row r, column c, as far as the file got.
  std::vector<std::vector<InfoCentre>> rows;
  // Why the file is unfinished (a run cut short); empty when whole.
  std::vector<std::string> unfinished;
  bool Complete() const { return unfinished.empty(); }
};

std::string InfoText(const InfoFile& info);
// Fails on text that is not info.txt: a header line missing, not a number
// or beyond the limits, an entry that is not "x z", more rows or entries
// than cells. A file cut short is read as far as it goes and says so in
// `unfinished`. Reads CR LF and LF alike.
bool ParseInfoFile(std::string_view text, InfoFile* info, std::string* error);

// run.txt: the exact plan of a level and how far it got. CR LF lines of
// key=value; written in a fixed order, read in any order.
enum class RunState { kRunning, kDone, kCancelled, kStopped };

struct RunRecord {
  std::uint64_t requestId = 0;
  int level = 0;
  int levels = 1;
  MapPoint corner1{0.0f, 0.0f};
  MapPoint corner2{0.0f, 0.0f};
  float cellSize = 0.0f;
  int cells = 0;                   // per side
  MapPoint firstCell{0.0f, 0.0f};  // centre of row 0, column 0, as planned
  std::uint32_t width = 0;
  std::uint32_t height = 0;  // the tile side
  RunState state = RunState::kRunning;
  // The capture's pace; optional on read, for files written before it.
  int settleFrames = 3;
  int settleMs = 1000;
  bool untilStill = false;
  // The game's name of the level captured (its short name); empty in a file
  // written before it was kept.
  std::string levelName;
  // Tiles written whose frame could not be proven to show their cell (row,
  // column), in the order taken; at most kMaxUnprovenNamed, and how many
  // more there were. Empty in a file written before they were kept.
  std::vector<std::pair<int, int>> unproven;
  long long unprovenMore = 0;
};

// The longest level name run.txt keeps (escaped, it still fits the file's
// limit); a longer one is kept and compared by its first bytes.
constexpr std::size_t kMaxLevelNameBytes = 512;
std::string KeptLevelName(const std::string& name);
// Text as one line of run.txt: '\' doubled, control characters as \xNN;
// other bytes as they are. UnescapeLine reverses it; false for a line that
// EscapedLine could not have written.
std::string EscapedLine(std::string_view text);
bool UnescapeLine(std::string_view line, std::string* text);

const char* RunStateName(RunState state);
std::string RunFileText(const RunRecord& record);
// False, with the reason, for text that is not a whole run file within the
// limits: each known key exactly once, unknown keys ignored, the pace keys
// optional. The reason reads after "run.txt ", e.g. "says 1000000 cells per
// side" or "is cut short".
bool ParseRunFile(std::string_view text, RunRecord* record, std::string* error);

// The centre of a cell as the run computes it from its plan, in single
// precision: the column runs along world x, the row along world z.
MapPoint RunCellCentre(const RunRecord& record, int row, int column);
