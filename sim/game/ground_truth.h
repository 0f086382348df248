#pragma once
// The simulated level's ground: its colour is a known function of world x
// and z, so a captured tile can be checked pixel by pixel against where it
// should lie. Red and green rise by one step per world unit along x and z
// within a 256-unit block; blue names the block, so that a placement off by a
// whole block does not match either.
#include <cmath>
#include <cstdint>

namespace sim {

constexpr float kGroundBlock = 256.0f;

struct GroundColour {
  float r, g, b;
};

inline float BlockTint(float blockX, float blockZ) {
  const float index = blockX * 5.0f + blockZ * 11.0f;
  const float wrapped = index - 16.0f * std::floor(index / 16.0f);
  return wrapped / 16.0f + 1.0f / 32.0f;
}

inline GroundColour GroundAt(float x, float z) {
  const float blockX = std::floor(x / kGroundBlock);
  const float blockZ = std::floor(z / kGroundBlock);
  const float inX = x - blockX * kGroundBlock;
  const float inZ = z - blockZ * kGroundBlock;
  return {inX / kGroundBlock, inZ / kGroundBlock, BlockTint(blockX, blockZ)};
}

// Fog mixes the ground towards this grey.
constexpr float kFogGrey[3] = {0.70f, 0.70f, 0.72f};
constexpr float kFogAmount = 0.6f;

// The same function as statements of the simulation's pixel shader, from
// `ground` to `colour` (Wine's shader compiler takes no user functions).
constexpr const char* kGroundShaderStatements = R"(
  float blockX = floor(ground.x / 256.0);
  float blockZ = floor(ground.z / 256.0);
  float blockIndex = blockX * 5.0 + blockZ * 11.0;
  float3 colour = float3((ground.x - blockX * 256.0) / 256.0, (ground.z - blockZ * 256.0) / 256.0,
                         (blockIndex - 16.0 * floor(blockIndex / 16.0)) / 16.0 + 1.0 / 32.0);
)";

}  // namespace sim
