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
