#pragma once
// Where the game build keeps what the library reaches. These numbers are the
// simulation's own statement of the game's layout, written independently of
// the library's headers so that a wrong offset on either side shows up.
#include <cstdint>

namespace sim {

namespace fixed {
constexpr std::uint32_t RendererRoot = 0x23577d4;
constexpr std::uint32_t CameraRoot = 0x2384d78;
constexpr std::uint32_t GameContextRoot = 0x2380b58;
constexpr std::uint32_t FactorRoot = 0x22e39d0;
constexpr std::uint32_t DistanceRoot = 0x236b1b4;
constexpr std::uint32_t InputRoot = 0x2384eb8;
constexpr std::uint32_t CameraUpdate = 0x11a4560;
constexpr std::uint32_t VisualEnvUpdate = 0x1791f30;
constexpr std::uint32_t GetDebugDrawer = 0x4b2ea0;
constexpr std::uint32_t DebugDrawerRectangle = 0x4ba4f0;
constexpr std::uint32_t DebugDrawerLine = 0x4b9980;
constexpr std::uint32_t ViewUpdate = 0x6c3a90;
constexpr std::uint32_t FreeCameraPatchSite = 0x1065540;
constexpr std::uint32_t Lowest = 0x00400000;
constexpr std::uint32_t End = 0x02400000;
}  // namespace fixed

// Object sizes large enough for every member used.
constexpr unsigned RendererSize = 256;
constexpr unsigned CameraSize = 3712;
constexpr unsigned ViewSettingsSize = 256;
constexpr unsigned LevelSceneSize = 35216;
constexpr unsigned VisualEnvironmentSize = 768;

template <class T>
T Get(const void* object, unsigned offset) {
  T value;
  __builtin_memcpy(&value, static_cast<const std::uint8_t*>(object) + offset, sizeof value);
  return value;
}

template <class T>
void Put(void* object, unsigned offset, T value) {
  __builtin_memcpy(static_cast<std::uint8_t*>(object) + offset, &value, sizeof value);
}

}  // namespace sim
