// What every scenario shares: the panel's geometry, the library's log,
// the game's memory read by the simulated layout, a session of play, and
// the map folders with their checks.
#pragma once
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "capture_files/capture_files.h"
#include "map_checker.h"
#include "player.h"
#include "sim_api.h"
#include "sim_layout.h"

namespace e2e {

namespace fs = std::filesystem;
namespace member = sim::member;

// Where the control panel's widgets are, with the window pinned at (0, 0)
// through imgui.ini and Dear ImGui's default style: a 19-pixel title bar,
// 8 pixels of padding, 19-pixel frames 4 pixels apart, 17-pixel text lines.
constexpr int kFieldX = 80;   // the text field of an input
constexpr int kPlusX = 173;   // its "+" button
constexpr int kMinusX = 150;  // its "-" button
constexpr int RowY(int row) { return 27 + 23 * row + 9; }
constexpr int kOrthoSizeRow = 2;
constexpr int kResolutionRow = 3;
constexpr int kLevelCountRow = 4;
constexpr int kFogBoxX = 17;
constexpr int kFogBoxY = RowY(5);
constexpr int kSettleFramesRow = 6;
constexpr int kSettleMillisecondsRow = 7;
constexpr int kUntilStillBoxY = RowY(8);
constexpr int kGenerateX = 68;
constexpr int kGenerateY = 27 + 23 * 9 + 17 * 6 + 15;

// Shown below "Generate minimap" while a request runs: a separator, the
// level line, the progress bar, the time line, then "Cancel".
constexpr int kCancelX = 30;
constexpr int kCancelY = kGenerateY + 15 + 4 + 5 + 17 + 23 + 17 + 9;

constexpr float kViewSize = 2000.0f;
constexpr float kCellSize = 300.0f;

// How long "nothing else happens" is watched for: game frames, each at least
// 10 ms apart at the usual pace, so a second or more, which covers several
// passes of the library's worker and of its look for unfinished folders.
constexpr int kQuietFrames = 100;

// "Resume" sits beside "Generate minimap"; "Start anyway" below it.
constexpr int kResumeX = 176;
constexpr int kStartAnywayX = 50;
constexpr int kStartAnywayY = kGenerateY + 28;

// The library's log file, named on the command line, and the checks failed
// so far in this scenario.
extern const char* g_logFile;
extern int g_failures;

void Check(bool ok, const std::string& what);

std::string ReadLog();

int CountLines(const std::string& text, const std::string& line);
// Levels that ended written: "Done", or "Done: ..." naming tiles not proven.
int CountDoneLines(const std::string& text);
// The tiles the last "Done: ..." line says were not proven (0: none, or no
// such line).
int NotProvenInLastDone(const std::string& text);

// Lines that begin with the prefix, whole lines returned.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix);

template <class Condition>
bool WaitFor(Condition condition, unsigned timeoutMilliseconds) {
  const DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start > timeoutMilliseconds) return false;
    Sleep(10);
  }
  return true;
}

const SimObjects& Game();

template <class T>
T Member(const std::uint8_t* object, unsigned offset) {
  return sim::Get<T>(object, offset);
}

bool Orthographic();

std::uint32_t FogValue();

std::uint32_t PatchBytes();

fs::path LevelFolder(const char* level = "MP_Sim");

fs::path MapFolder(int k, const char* level = "MP_Sim");

std::string ReadText(const fs::path& path);

// A map folder's run.txt through the library's own reader; false when it
// is missing or does not read.
bool ReadRunFile(const fs::path& folder, RunRecord* record);

// The state run.txt says, empty when it does not read.
std::string RunFileState(const fs::path& folder);

// Files of a folder whose names end so.
int CountFiles(const fs::path& folder, const std::string& ending);

struct Session {
  Player player;
  unsigned width;
  unsigned height;
};

Session StartSession();

// Pins the panel, clears earlier maps and waits for the library to be up.
bool Prepare();

// A press held until the game reacts: a loaded machine may take a while to
// run the library's next pass, and a key released before it looks is missed.
bool FreeCameraOn(Player& player);

// Sets the view and cell sizes through the panel.
void SetSizes(Session& s, float cellSize);

// Types the settle values into the panel (a negative value keeps the field).
void SetSettle(Session& s, int frames, int milliseconds);

// Where a drag of `cells` cells starts and how long it is, away from the panel.
struct DragPlan {
  int startX, startY, side;
};

DragPlan PlanDrag(const Session& s, int cells, float cellSize);

// Sets the view and cell sizes and drags a square of `cells` cells.
void PickArea(Session& s, int cells, float cellSize);

// Clicks "Generate minimap" and waits until `levels` more "Done" lines are
// logged; `seconds`, when given, receives the time from the click.
bool Generate(Session& s, int levels, int cellsExpected, double* seconds);

// A fresh game's free camera on, fog off, and a 3 x 3 request of cells that
// settle 300 ms started in map1 and past its second tile (grid_0_1): a run
// under way for something to happen to.
bool RunUnderWay(Session& s);

bool CheckMap(int k, int gridAmount, float cellSize, unsigned screenHeight, bool fog, const char* level = "MP_Sim");

bool OverridesApplied();

// A frame as shown, taken by copy (rows of r, g, b, a bytes) and kept beside
// the test's output under keepAs (null: not kept); empty when the copy failed.
checker::Image CopiedFrame(unsigned width, unsigned height, bool (*copy)(std::uint8_t* pixels, unsigned size),
                           const char* keepAs);

// The presented frame, as the player sees it; kept beside the test's output.
checker::Image PresentedFrame(const Session& s, const char* keepAs);

const std::uint8_t* PixelAt(const checker::Image& frame, int x, int y);

// The panel's title-bar colour (0.10, 0.09, 0.12) at this pixel.
bool TitleBarAt(const checker::Image& frame, int x, int y);

// The title bar's colour at this pixel, and the game's ground (many
// colours) around the panel.
bool LooksLikePanel(const checker::Image& frame, int x, int y);

// Pixels that differ between two frames inside a rectangle.
int ChangedPixels(const checker::Image& a, const checker::Image& b, int left, int top, int right, int bottom);

// The "Resume" button in a presented frame: the buttons' greyish blue (about
// 65, 65, 100, brighter under the mouse) in its upper padding, above its
// label, where the panel's background is near black.
bool ResumeButtonAt(const checker::Image& frame);

// Waits until the panel shows "Resume" (it is offered once the library's
// look for an unfinished folder has found one).
bool WaitForResumeOffer(const Session& s);

bool TileExists(int k, const char* name);

bool WaitForLine(const std::string& line, int count, unsigned timeoutMilliseconds);

int MapFolderCount();

// Clicks "Generate minimap" (or "Resume") until the library logs the press:
// a click right after a drag can reach the panel in the drag's last frame.
bool PressButton(Session& s, int x, int y, const std::string& logged);

}  // namespace e2e
