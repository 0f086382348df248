#pragma once
// Where the game build keeps what the library reaches: the simulated game's
// own statement of the game's layout, written independently of the library's
// headers so that a wrong offset on either side shows up. The simulated game
// places its objects by it, and the scenarios and the Windows-side tests read
// the game's memory by it; no other file spells an address or an offset.
#include <cstdint>

namespace sim {

// Fixed addresses in the game's image.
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

// The four bytes at the free-camera patch site, read as one little-endian
// word: the game's own instruction, and the no-ops that switch it off.
constexpr std::uint32_t kPatchSiteGameWord = 0x088A448Au;
constexpr std::uint32_t kPatchSiteNoOpWord = 0x90909090u;

// Byte offsets of the members, each on the object it belongs to.
namespace member {
// The renderer.
constexpr unsigned RendererInputActive = 25;  // one byte
constexpr unsigned RendererScreenWidth = 32;
constexpr unsigned RendererScreenHeight = 36;
constexpr unsigned RendererAspectWidth = 40;
constexpr unsigned RendererAspectHeight = 44;
constexpr unsigned RendererDevice = 216;
constexpr unsigned RendererDeviceContext = 220;
constexpr unsigned RendererSwapChain = 244;
// The camera; its view object starts at CameraView, and the view update
// receives that object.
constexpr unsigned CameraView = 80;
constexpr unsigned CameraViewX = 128;
constexpr unsigned CameraViewZ = 136;
constexpr unsigned CameraIsOrthographic = 144;
constexpr unsigned CameraAspect = 168;
constexpr unsigned CameraOrthoWidth = 172;
constexpr unsigned CameraOrthoHeight = 176;
constexpr unsigned CameraToWorld = 720;                         // 16 floats, row after row
constexpr unsigned CameraToWorldPosition = CameraToWorld + 48;  // its fourth row: x, y, z
constexpr unsigned CameraProjection = 784;
constexpr unsigned CameraMatrix = 3552;
// The camera's view settings.
constexpr unsigned ViewSettingsOrthoSize = 16;
constexpr unsigned ViewSettingsOrthographic = 164;  // one byte
// The chain from the game context to the level's objects.
constexpr unsigned GameContextLevelContext = 16;
constexpr unsigned LevelContextLevel = 36;
constexpr unsigned LevelContextSettingsOwner = 164;
constexpr unsigned LevelContextSceneOwner = 184;
constexpr unsigned SettingsOwnerContextSettings = 784;
constexpr unsigned SceneOwnerLevelScene = 24;
constexpr unsigned LevelSceneSceneSettings = 35208;
constexpr unsigned SceneHolderSceneObject = 8;
constexpr unsigned SceneObjectFloatA = 104;
constexpr unsigned SceneObjectFloatB = 108;
constexpr unsigned LevelPath = 8;
constexpr unsigned LevelShortName = 84;
// The values the library sets for a capture.
constexpr unsigned SceneSettingsA = 80;  // 32-bit integer
constexpr unsigned SceneSettingsB = 104;
constexpr unsigned SceneSettingsC = 84;  // 32-bit word
constexpr unsigned ContextSettingsA = 36;
constexpr unsigned ContextSettingsB = 66;  // one byte
constexpr unsigned DistanceA = 20;
constexpr unsigned DistanceB = 24;
constexpr unsigned Factor = 52;
constexpr unsigned InputObject = 28;
constexpr unsigned VisualEnvFog = 692;
// Every object with virtual operations has its table first.
constexpr unsigned Table = 0;
}  // namespace member

// Entries of the tables of virtual operations.
namespace operation {
constexpr int CameraViewSettings = 13;
constexpr int LevelSceneHolder = 13;
constexpr int InputCursor = 11;
constexpr int InputCapture = 15;
constexpr int SwapChainPresent = 8;
}  // namespace operation

// Object sizes large enough for every member used.
constexpr unsigned RendererSize = 256;
constexpr unsigned CameraSize = 3712;
constexpr unsigned ViewSettingsSize = 256;
constexpr unsigned LevelSceneSize = 35216;
constexpr unsigned VisualEnvironmentSize = 768;

// The game's memory at a fixed address, as a pointer.
inline void* AtFixed(std::uint32_t address) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)); }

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
