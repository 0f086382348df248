/*
 * Reaches game objects from fixed root addresses through member offsets, and reads or writes their
 * fields. Follow and Readable guard pointer chains: each hop checks that the 4-byte member is
 * readable and gives 0 on a null or unreadable link, so a chained lookup yields 0 once any link is
 * missing. The plain field getters and setters read and write without checks, so they need an
 * object already found. Lookups through a game virtual call give 0 while g_gameCalls.virtualNoArgs
 * is null.
 */
#include "game/game_build.h"

#include "base/log.h"
#include "base/platform.h"

namespace game {

GameCalls g_gameCalls;

namespace {
// Follow(0x2000, 8) reads the pointer at 0x2008 if it is readable; a null object or an unreadable
// member gives 0.
Address Follow(Address object, Address member) {
  return object == 0 || !Readable(object + member, 4) ? 0 : ReadAddress(object + member);
}

constexpr Address kPageSize = 0x1000;
}  // namespace

bool Readable(Address address, std::uint32_t size) {
  // Rejects null, empty, and ranges whose end wraps past the top of the address space.
  if (address == 0 || size == 0 || address + size < address) return false;
  // Each page the range touches.
  for (Address page = address & ~(kPageSize - 1); page < address + size; page += kPageSize) {
    MemoryAccess access;
    if (!g_platform.queryAccess(page < address ? address : page, &access) || !access.readable) return false;
    // Stops when the next page start would wrap to 0, which would otherwise loop forever.
    if (page + kPageSize < page) break;
  }
  return true;
}

Address CheckedSwapChain() { return Follow(Follow(address::RendererRoot, 0), offset::RendererSwapChain); }

bool RendererReady() {
  const Address renderer = Follow(address::RendererRoot, 0);
  // The three renderer members are read only after the range up to the swap chain member's end is
  // found readable.
  if (renderer == 0 || !Readable(renderer, offset::RendererSwapChain + 4)) return false;
  if (Device(renderer) == 0 || DeviceContext(renderer) == 0 || SwapChain(renderer) == 0) return false;
  return Follow(address::CameraRoot, 0) != 0;
}

// Read without checks; the build check confirms these roots lie in readable image memory.
Address Renderer() { return ReadAddress(address::RendererRoot); }
Address Camera() { return ReadAddress(address::CameraRoot); }
Address GameContext() { return ReadAddress(address::GameContextRoot); }
Address Factor() { return ReadAddress(address::FactorRoot); }
Address Distance() { return ReadAddress(address::DistanceRoot); }
Address Input() { return ReadAddress(address::InputRoot); }

// Each chained lookup yields 0 once any link in it is missing.
Address LevelContext() { return Follow(GameContext(), offset::GameContextLevelContext); }

Address LevelScene() {
  return Follow(Follow(LevelContext(), offset::LevelContextSceneOwner), offset::SceneOwnerLevelScene);
}

Address SceneSettings() { return Follow(LevelScene(), offset::LevelSceneSceneSettings); }

Address ContextSettings() {
  return Follow(Follow(LevelContext(), offset::LevelContextSettingsOwner), offset::SettingsOwnerContextSettings);
}

Address LevelObject() { return Follow(LevelContext(), offset::LevelContextLevel); }

Address ViewSettings() {
  const Address camera = Camera();
  if (camera == 0 || g_gameCalls.virtualNoArgs == nullptr) return 0;
  // Calls the game's own operation on the camera.
  return g_gameCalls.virtualNoArgs(camera, offset::CameraViewSettingsOperation);
}

Address SceneObject() {
  const Address scene = LevelScene();
  if (scene == 0 || g_gameCalls.virtualNoArgs == nullptr) return 0;
  return Follow(g_gameCalls.virtualNoArgs(scene, offset::LevelSceneSceneOperation), offset::SceneHolderSceneObject);
}

Address InputObject() { return Follow(Input(), offset::InputMember); }

// Pure arithmetic; nothing is read.
Address CameraMatrix(Address camera) { return camera + offset::CameraMatrix; }
bool ViewOrthographic(Address viewSettings) {
  return Read<std::uint8_t>(viewSettings + offset::ViewSettingsOrthographic) != 0;
}
void SetViewOrthographic(Address viewSettings, bool orthographic) {
  Write<std::uint8_t>(viewSettings + offset::ViewSettingsOrthographic, orthographic ? 1 : 0);
}
// Only the worker reaches the view's size (the panel asks it through the
// camera manager), so a plain access: another thread of ours touching it is
// a race ThreadSanitizer reports.
float OrthoSize(Address viewSettings) { return Read<float>(viewSettings + offset::ViewSettingsOrthoSize); }
void SetOrthoSize(Address viewSettings, float size) {
  Write<float>(viewSettings + offset::ViewSettingsOrthoSize, size);
}
void SetVisualEnvFog(Address visualEnvironment, std::uint32_t value) {
  Write<std::uint32_t>(visualEnvironment + offset::VisualEnvFog, value);
}

bool InputActive(Address renderer) { return Read<std::uint8_t>(renderer + offset::RendererInputActive) != 0; }
std::uint32_t ScreenWidth(Address renderer) { return Read<std::uint32_t>(renderer + offset::RendererScreenWidth); }
std::uint32_t ScreenHeight(Address renderer) { return Read<std::uint32_t>(renderer + offset::RendererScreenHeight); }
Address Device(Address renderer) { return ReadAddress(renderer + offset::RendererDevice); }
Address DeviceContext(Address renderer) { return ReadAddress(renderer + offset::RendererDeviceContext); }
Address SwapChain(Address renderer) { return ReadAddress(renderer + offset::RendererSwapChain); }

float CameraViewX(Address camera) { return Read<float>(camera + offset::CameraViewX); }
float CameraViewZ(Address camera) { return Read<float>(camera + offset::CameraViewZ); }
bool CameraIsOrthographic(Address camera) { return Read<std::uint32_t>(camera + offset::CameraIsOrthographic) != 0; }
float CameraOrthoWidth(Address camera) { return Read<float>(camera + offset::CameraOrthoWidth); }
float CameraOrthoHeight(Address camera) { return Read<float>(camera + offset::CameraOrthoHeight); }

void SetFactorValue(Address factor, float value) { Write<float>(factor + offset::Factor, value); }
void SetSceneObjectFloatA(Address sceneObject, float value) {
  Write<float>(sceneObject + offset::SceneObjectFloatA, value);
}
void SetSceneObjectFloatB(Address sceneObject, float value) {
  Write<float>(sceneObject + offset::SceneObjectFloatB, value);
}

Address LevelPathText(Address level) { return ReadAddress(level + offset::LevelPath); }
Address LevelNameText(Address level) { return ReadAddress(level + offset::LevelShortNameText); }

bool ViewOrthoSize(float* size) {
  const Address viewSettings = ViewSettings();
  if (viewSettings == 0) return false;
  *size = OrthoSize(viewSettings);
  return true;
}

void SetViewOrthoSize(float size) {
  const Address viewSettings = ViewSettings();
  if (viewSettings != 0) SetOrthoSize(viewSettings, size);
}

// A missing view is logged; a missing factor or scene object is skipped silently.
void SetCaptureValues(float orthoSize) {
  const Address viewSettings = ViewSettings();
  if (viewSettings != 0) {
    SetOrthoSize(viewSettings, orthoSize);
  } else {
    LogWarning("No view settings: orthographic size left as it is");
  }
  const Address factor = Factor();
  if (factor != 0) SetFactorValue(factor, value::kCaptureFactor);
  // The scene object is asked for afresh before each write.
  Address sceneObject = SceneObject();
  if (sceneObject != 0) SetSceneObjectFloatA(sceneObject, value::kCaptureSceneFloat);
  sceneObject = SceneObject();
  if (sceneObject != 0) SetSceneObjectFloatB(sceneObject, value::kCaptureSceneFloat);
}

// The same writes with the play values, leaving the orthographic size alone.
void SetPlayValues() {
  const Address factor = Factor();
  if (factor != 0) SetFactorValue(factor, value::kPlayFactor);
  Address sceneObject = SceneObject();
  if (sceneObject != 0) SetSceneObjectFloatA(sceneObject, value::kPlaySceneFloat);
  sceneObject = SceneObject();
  if (sceneObject != 0) SetSceneObjectFloatB(sceneObject, value::kPlaySceneFloat);
}

std::string ReadText(Address address, std::size_t maxLength) {
  std::string text;
  if (address == 0) return text;
  for (std::size_t i = 0; i < maxLength; ++i) {
    const Address at = address + static_cast<Address>(i);
    // Readability is queried only at the first byte and at each page start, so each page is
    // checked once; the text ends at a NUL, an unreadable page or maxLength characters.
    if ((i == 0 || at % kPageSize == 0) && !Readable(at, 1)) break;
    const char c = Read<char>(at);
    if (c == '\0') break;
    text.push_back(c);
  }
  return text;
}

}  // namespace game
