#pragma once
// The one build of the game we run in: every fixed address and member offset
// lives here, behind typed accessors. Nothing else does arithmetic on game
// memory. Roots are re-read at every use; 0 means "not there".
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/game_memory.h"

namespace game {

// Fixed addresses of the game build.
namespace address {
constexpr Address RendererRoot = 0x23577d4;
constexpr Address CameraRoot = 0x2384d78;
constexpr Address GameContextRoot = 0x2380b58;
constexpr Address FactorRoot = 0x22e39d0;
constexpr Address DistanceRoot = 0x236b1b4;
constexpr Address InputRoot = 0x2384eb8;
constexpr Address CameraUpdate = 0x11a4560;
constexpr Address VisualEnvUpdate = 0x1791f30;
constexpr Address GetDebugDrawer = 0x4b2ea0;
constexpr Address DebugDrawerRectangle = 0x4ba4f0;
constexpr Address DebugDrawerLine = 0x4b9980;
constexpr Address FreeCameraPatchSite = 0x1065540;
}  // namespace address

// Member offsets, by object.
namespace offset {
// RendererRoot's object
constexpr Address RendererInputActive = 25;
constexpr Address RendererScreenWidth = 32;
constexpr Address RendererScreenHeight = 36;
constexpr Address RendererDevice = 216;
constexpr Address RendererDeviceContext = 220;
constexpr Address RendererSwapChain = 244;
// CameraRoot's object
constexpr int CameraViewSettingsOperation = 13;
constexpr Address CameraViewX = 128;
constexpr Address CameraViewZ = 136;
constexpr Address CameraIsOrthographic = 144;
constexpr Address CameraOrthoWidth = 172;
constexpr Address CameraOrthoHeight = 176;
constexpr Address CameraMatrix = 3552;
// ViewSettings
constexpr Address ViewSettingsOrthoSize = 16;
constexpr Address ViewSettingsOrthographic = 164;
// GameContextRoot's object and what hangs off it
constexpr Address GameContextLevelContext = 16;
constexpr Address LevelContextLevel = 36;
constexpr Address LevelContextSettingsOwner = 164;
constexpr Address SettingsOwnerContextSettings = 784;
constexpr Address LevelContextSceneOwner = 184;
constexpr Address SceneOwnerLevelScene = 24;
constexpr Address LevelSceneSceneSettings = 35208;
constexpr int LevelSceneSceneOperation = 13;
constexpr Address SceneHolderSceneObject = 8;
constexpr Address SceneObjectFloatA = 104;
constexpr Address SceneObjectFloatB = 108;
constexpr Address LevelPath = 8;
constexpr Address LevelShortNameText = 84;
// Settings blocks touched at start-up
constexpr Address SceneSettingsA = 80;
constexpr Address SceneSettingsB = 104;
constexpr Address SceneSettingsC = 84;
constexpr Address ContextSettingsA = 36;
constexpr Address ContextSettingsB = 66;
constexpr Address DistanceA = 20;
constexpr Address DistanceB = 24;
// FactorRoot's object
constexpr Address Factor = 52;
// InputRoot's object
constexpr Address InputMember = 28;
constexpr int InputCursorOperation = 11;
constexpr int InputCaptureOperation = 15;
// VisualEnvironment
constexpr Address VisualEnvFog = 692;
}  // namespace offset

// Game values we write. Where the game's own meaning of a value is unknown,
// it is named by the role it plays for us.
namespace value {
// The game's own instruction at the free-camera patch site, and the no-ops
// that replace it while the free camera is on (they stop the game's camera
// controller overriding the pose).
constexpr std::uint8_t kFreeCameraOffBytes[4] = {0x8A, 0x44, 0x8A, 0x08};
constexpr std::uint8_t kFreeCameraOnBytes[4] = {0x90, 0x90, 0x90, 0x90};
// The orthographic view size set at every free-camera switch.
constexpr float kFreeCameraOrthoSize = 500.0f;
// The factor and the scene object's floats A and B as a capture sets them,
// and as it leaves them afterwards (the game's usual values); their meaning
// inside the game is not known, only that tiles need them so.
constexpr float kCaptureFactor = 0.01f;
constexpr float kCaptureSceneFloat = 0.0f;
constexpr float kPlayFactor = 1.0f;
constexpr float kPlaySceneFloat = -1.0f;
// Capture-quality settings stored once a level is there; their meaning
// inside the game is not known beyond the settings blocks they sit in.
constexpr std::int32_t kSceneSettingsA = 4096;
constexpr float kSceneSettingsB = 500.0f;
constexpr std::uint32_t kSceneSettingsC = 0;
constexpr float kContextSettingsA = 4000.0f;
constexpr std::uint8_t kContextSettingsB = 1;
constexpr float kDistanceA = 1000.0f;
constexpr float kDistanceB = 1000.0f;
}  // namespace value

// How the game's window is found: its class, else its title ("Battlefield 3"
// and the trademark sign in the game's code page).
constexpr const char* kWindowClass = "Battlefield 3";
constexpr const char* kWindowTitle = "Battlefield 3\x99";

// Present's place in the swap chain's table of virtual functions.
constexpr int kPresentEntry = 8;

// Calls into game code. In the DLL these are the game's own functions and
// virtual operations (receiver in ECX); tests put stand-ins here.
struct GameCalls {
  Address (*virtualNoArgs)(Address object, int operation) = nullptr;
  void (*virtualBoolBool)(Address object, int operation, bool first, bool second) = nullptr;
  void (*virtualBool)(Address object, int operation, bool value) = nullptr;
  Address (*getDebugDrawer)() = nullptr;
  void (*drawRectangle)(Address drawer, const float* first, const float* second, std::uint32_t colour) = nullptr;
  void (*drawLine)(Address drawer, const float* from, const float* to, std::uint32_t colour) = nullptr;
};
extern GameCalls g_gameCalls;

// Whether size bytes at the address can be read now. Objects reached through
// the roots live on the game's heap and may be gone, so every link is
// checked before it is followed.
bool Readable(Address address, std::uint32_t size);

// What start-up needs of the game: the renderer with its device, context and
// swap chain, and the camera. Reads nothing it has not checked first.
bool RendererReady();

// The renderer's swap chain, every step checked before it is read; 0 when
// there is none. Every Present asks, also one of a process (or a moment)
// where the renderer's root holds no renderer.
Address CheckedSwapChain();

// Roots.
Address Renderer();
Address Camera();
Address GameContext();
Address Factor();
Address Distance();
Address Input();

// Objects reached from the roots; 0 when any link on the way is missing.
Address LevelContext();
Address LevelScene();
Address SceneSettings();
Address ContextSettings();
Address LevelObject();
Address ViewSettings();  // CameraRoot's operation 13
Address SceneObject();   // LevelScene's operation 13, then +8; called afresh each time
Address InputObject();

// The game camera's current matrix (16 floats, row after row), and the view
// settings' projection switch and orthographic size (settings non-zero).
Address CameraMatrix(Address camera);
bool ViewOrthographic(Address viewSettings);
void SetViewOrthographic(Address viewSettings, bool orthographic);
float OrthoSize(Address viewSettings);
void SetOrthoSize(Address viewSettings, float size);
// The visual environment's fog value, which the renderer fogs by when non-zero.
void SetVisualEnvFog(Address visualEnvironment, std::uint32_t value);

// Renderer members (renderer must be non-zero).
bool InputActive(Address renderer);
std::uint32_t ScreenWidth(Address renderer);
std::uint32_t ScreenHeight(Address renderer);
Address Device(Address renderer);
Address DeviceContext(Address renderer);
Address SwapChain(Address renderer);

// Camera members (camera must be non-zero).
float CameraViewX(Address camera);
float CameraViewZ(Address camera);
bool CameraIsOrthographic(Address camera);
float CameraOrthoWidth(Address camera);
float CameraOrthoHeight(Address camera);

// FactorRoot's factor, and the scene object's floats A and B (object non-zero).
void SetFactorValue(Address factor, float value);
void SetSceneObjectFloatA(Address sceneObject, float value);
void SetSceneObjectFloatB(Address sceneObject, float value);

// Level object members (level must be non-zero): NUL-terminated strings,
// 0 when the game has not set them.
Address LevelPathText(Address level);
Address LevelNameText(Address level);

// A NUL-terminated string of game memory, cut at maxLength characters;
// empty for address 0.
std::string ReadText(Address address, std::size_t maxLength);

// The view settings' orthographic size, looked up afresh: false without
// view settings. Setting it without view settings does nothing.
bool ViewOrthoSize(float* size);
void SetViewOrthoSize(float size);

// The values a tile capture needs: the orthographic size of one cell, the
// factor and the scene object's floats A and B. Parts of the game that are
// missing are skipped (a missing view settings with one warning).
void SetCaptureValues(float orthoSize);
// Puts the factor and the floats back to the game's usual values, whatever
// they were before the capture.
void SetPlayValues();

}  // namespace game
