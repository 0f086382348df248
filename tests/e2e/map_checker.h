#pragma once
// Checks a captured map folder against the simulated level's ground: places
// every tile where info.txt and the free camera's axes say it lies and
// compares each pixel with the colour the ground has there.
//
// Placement: the tile of row r, column c was taken with the camera over the
// r-th row entry's c-th centre (x, z); its side is the screen height H in
// pixels and covers the cell size vertically, so one pixel is cellSize / H
// world units. Screen right is world -x and screen up is world +z.
#include <cstdint>
#include <string>
#include <vector>

namespace checker {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // rows top first
};

// Reads an uncompressed true-colour TGA (24 or 32 bits, either origin).
bool ReadTga(const std::string& path, Image& image, std::string& error);
bool WriteTga(const std::string& path, const Image& image);

struct MapInfo {
  unsigned screenHeight = 0;
  float gridAmount = 0.0f;
  float cellSize = 0.0f;
  // rows[r][c] = cell centre (x, z)
  std::vector<std::vector<std::pair<float, float>>> rows;
};
bool ReadInfo(const std::string& path, MapInfo& info, std::string& error);

struct Options {
  bool expectFog = false;
  double tolerancePixels = 1.0;
  // The game drew an animated HUD (left out) or plain grey sampled rows
  // (left out where grey), or one colour for all its ground (each pixel
  // must be it).
  bool hud = false;
  bool sparseRows = false;
  bool uniformGround = false;
  // The game brightens or darkens whole frames by up to this many levels
  // (flicker, exposure): each tile's own brightness is taken out first.
  int brightnessLevels = 0;
};

struct Result {
  int tilesExpected = 0;
  int tilesChecked = 0;
  int tilesMissing = 0;
  int extraFiles = 0;
  double worstErrorWorld = 0.0;
  double worstErrorPixels = 0.0;
  double worstSeamPixels = 0.0;
  long long pixelsOff = 0;  // beyond tolerance: overlay, wrong place, garbage
  long long pixelsChecked = 0;
  double fogFraction = 0.0;  // share of pixels that look fogged
  std::vector<std::string> problems;
  bool Passed() const { return problems.empty(); }
};

Result CheckMapFolder(const std::string& folder, const Options& options);
std::string Describe(const Result& result);

// The ground as a frame would show it: the tile of a camera over (x, z)
// with the given cell size and side, rendered on the CPU (for tests).
Image RenderTile(float cameraX, float cameraZ, float cellSize, int side, bool fog);

}  // namespace checker
