#pragma once
// The simulated level's ground: its colour is a known function of world x
// and z, so a captured tile can be checked pixel by pixel against where it
// should lie. Within a block of 64 world units, red rises with x and green
// with z by four steps per world unit, so a shift of one pixel at the usual
// scales is plainly visible; blue names the block (x and z block indices
// modulo 16), so that no shift smaller than 16 blocks either way matches.
#include <cmath>
#include <cstdint>

namespace sim {

constexpr float kGroundBlock = 64.0f;
constexpr int kBlocksNamed = 16;

struct GroundColour {
  float r, g, b;
};

inline int WrapBlock(float block) {
  const int index = static_cast<int>(block) % kBlocksNamed;
  return index < 0 ? index + kBlocksNamed : index;
}

inline GroundColour GroundAt(float x, float z) {
  const float blockX = std::floor(x / kGroundBlock);
  const float blockZ = std::floor(z / kGroundBlock);
  const float inX = x - blockX * kGroundBlock;
  const float inZ = z - blockZ * kGroundBlock;
  const float name = static_cast<float>(WrapBlock(blockX) * kBlocksNamed + WrapBlock(blockZ));
  return {inX / kGroundBlock, inZ / kGroundBlock, name / 255.0f};
}

// Under --hud an animated rectangle, as a game's HUD, covers this part of
// the tile's square (fractions of its side from its top-left corner); its
// colour changes every frame.
constexpr float kHudLeft = 0.05f;
constexpr float kHudTop = 0.60f;
constexpr float kHudRight = 0.35f;
constexpr float kHudBottom = 0.95f;

// Under --ground sparse the rows the capture samples of each frame (16
// bands of the square, a row at the middle of each) are this plain grey
// (128 of 255), so no view differs there; the detail lies between them.
constexpr std::uint8_t kSparseRowGrey = 128;
constexpr int kSparseBands = 16;

// Under --ground uniform the whole ground is this one colour.
constexpr std::uint8_t kUniformGround[3] = {77, 128, 51};

// Under --water the ground's red and green move by up to this many levels
// (unless --water-levels says otherwise), differently every frame (blue,
// which names the block, stays).
constexpr int kWaterLevels = 2;

// Fog mixes the ground towards this grey.
constexpr float kFogGrey[3] = {0.70f, 0.70f, 0.72f};
constexpr float kFogAmount = 0.6f;

// The same function as statements of the simulation's pixel shader, from
// `ground` to `colour` (Wine's shader compiler takes no user functions).
constexpr const char* kGroundShaderStatements = R"(
  float blockX = floor(ground.x / 64.0);
  float blockZ = floor(ground.z / 64.0);
  float nameX = blockX - 16.0 * floor(blockX / 16.0);
  float nameZ = blockZ - 16.0 * floor(blockZ / 16.0);
  float3 colour = float3((ground.x - blockX * 64.0) / 64.0, (ground.z - blockZ * 64.0) / 64.0,
                         (nameX * 16.0 + nameZ) / 255.0);
)";

}  // namespace sim
