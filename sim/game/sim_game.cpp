// The simulated game: the roots, objects and functions of the one game build
// the library targets, at their fixed addresses, with the effects the library
// relies on; a window, a Direct3D 11 device and swap chain, a render thread
// presenting frames, and game threads updating the camera and the visual
// environment.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "sim_lock.h"

#include "sim_api.h"
#include "sim_code.h"
#include "sim_hostile.h"
#include "sim_layout.h"
#include "sim_render.h"
#include "sim_scenarios.h"

namespace sim {
namespace {

std::uint8_t* g_space = nullptr;
unsigned g_spaceSize = 0;
SimOptions g_options;
SimObjects g_objects = {};
std::atomic<bool> g_running{false};
std::atomic<std::uint64_t> g_frames{0};
std::atomic<std::uint64_t> g_cameraUpdates{0};
std::atomic<std::uint64_t> g_visualEnvUpdates{0};
std::atomic<std::uint32_t> g_fogSeen{0};
// How long each recent Present call took, in performance-counter ticks.
constexpr unsigned kPresentHistory = 8192;
long long g_presentTicks[kPresentHistory];
// When each recent Present call began, in performance-counter ticks.
long long g_presentStarts[kPresentHistory];
HANDLE g_threads[4] = {};
int g_threadCount = 0;
HANDLE g_windowReady = nullptr;
GroundRenderer g_ground;
DebugDrawRenderer g_debugDraw;
HostileState g_hostile;
ID3D11RenderTargetView* g_renderTarget = nullptr;

// Requests a scenario hands to the render thread; each is taken there, done,
// and its result published before the request flag is cleared.
std::atomic<unsigned> g_hostileFlags{0};
std::atomic<bool> g_hostileComplete{true};
std::atomic<std::uint64_t> g_hostileAppliedFrame{0};
std::atomic<bool> g_resizeWanted{false};
unsigned g_resizeWidth = 0;
unsigned g_resizeHeight = 0;
std::atomic<std::int32_t> g_resizeResult{0};
std::atomic<bool> g_stateReadWanted{false};
std::atomic<bool> g_stateBeforeTaken{false};
std::atomic<bool> g_stateReadReady{false};
std::vector<SimStateEntry> g_stateBefore;
std::vector<SimStateEntry> g_stateAfter;

Lock g_inputMutex;
std::vector<SimInputCall> g_inputCalls;

// What the level does to the ground under --level-ground.
std::atomic<bool> g_levelLoaded{false};
std::atomic<float> g_groundShift{0.0f};
// The kind of ground drawn; the command line's until a scenario sets another.
std::atomic<unsigned> g_groundKind{0};
// Where the last gathered view was, and when the ground began to stream in
// after the camera last jumped (render thread only).
float g_lastViewX = 0.0f;
float g_lastViewZ = 0.0f;
bool g_viewGathered = false;
DWORD g_streamingSince = 0;
bool g_streaming = false;
// The streaming time a scenario set since (kStreamingAsStarted: the
// command line's).
constexpr unsigned kStreamingAsStarted = ~0u;
std::atomic<unsigned> g_streamingSet{kStreamingAsStarted};

// The game's own camera controller: a perspective view over the level.
float g_controllerPose[16];
// The game's current view, as its camera update last applied it.
Lock g_viewMutex;

// Game memory helpers.
std::uint8_t* NewObject(unsigned size) { return static_cast<std::uint8_t*>(std::calloc(1, size)); }
void SetRoot(std::uint32_t root, const void* object) {
  Put<std::uint32_t>(AtFixed(root), 0, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(object)));
}
void PutPointer(void* object, unsigned offset, const void* pointer) {
  Put<std::uint32_t>(object, offset, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer)));
}
char* NewString(const char* text) {
  char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
  std::strcpy(copy, text);
  return copy;
}

// ---- virtual operations of game objects (receiver in ECX) ----

void __attribute__((thiscall)) MissingOperation(void*) {
  std::fprintf(stderr, "sim: a virtual operation the game does not offer was called\n");
  std::abort();
}

void* __attribute__((thiscall)) CameraViewSettings(void*) { return g_objects.viewSettings; }

void* g_sceneHolder = nullptr;
void* __attribute__((thiscall)) LevelSceneHolder(void*) { return g_sceneHolder; }

void __attribute__((thiscall)) InputCursor(void*, int first, int second) {
  std::lock_guard<Lock> lock(g_inputMutex);
  g_inputCalls.push_back({11, first, second});
}

void __attribute__((thiscall)) InputCapture(void*, int value) {
  std::lock_guard<Lock> lock(g_inputMutex);
  g_inputCalls.push_back({15, value, 0});
}

void* g_cameraTable[32];
void* g_levelSceneTable[32];
void* g_inputTable[32];

void FillTable(void** table) {
  for (int i = 0; i < 32; ++i) table[i] = reinterpret_cast<void*>(&MissingOperation);
}

// ---- game functions at fixed addresses ----

bool PatchSiteIsNoOp() { return Get<std::uint32_t>(AtFixed(fixed::FreeCameraPatchSite), 0) == kPatchSiteNoOpWord; }

void ApplyPose(const float* pose) {
  std::uint8_t* camera = g_objects.camera;
  std::memcpy(camera + member::CameraMatrix, pose, 64);
  std::memcpy(camera + member::CameraToWorld, pose, 64);
  Put<float>(camera, member::CameraViewX, pose[12]);
  Put<float>(camera, member::CameraViewZ, pose[14]);
}

void __attribute__((thiscall)) CameraUpdateImpl(void*, float* matrix) {
  std::lock_guard<Lock> lock(g_viewMutex);
  ApplyPose(matrix);
  // The game's own controller writes its pose again unless its instruction
  // at the patch site has been replaced by no-ops.
  if (!PatchSiteIsNoOp()) ApplyPose(g_controllerPose);
  ++g_cameraUpdates;
}

constexpr std::uint32_t kGameFog = 0x3F000000;  // 0.5f

void __attribute__((thiscall)) VisualEnvUpdateImpl(void* environment, std::uint32_t) {
  Put<std::uint32_t>(environment, member::VisualEnvFog, kGameFog);
  ++g_visualEnvUpdates;
}

void* g_debugDrawer = nullptr;
void* GetDebugDrawerImpl() { return g_debugDrawer; }

Lock g_drawMutex;
std::vector<SimDrawCall> g_drawCalls;
// What the drawer was given since the render thread last drew it.
std::vector<SimDrawCall> g_drawQueue;

void RecordDraw(int kind, const float* first, const float* second, std::uint32_t colour) {
  std::lock_guard<Lock> lock(g_drawMutex);
  if (g_drawCalls.size() >= 100000) g_drawCalls.erase(g_drawCalls.begin(), g_drawCalls.begin() + 50000);
  const SimDrawCall call = {kind, {first[0], first[1]}, {second[0], second[1]}, colour, g_frames.load()};
  g_drawCalls.push_back(call);
  if (g_drawQueue.size() < 20000) g_drawQueue.push_back(call);
}

std::vector<SimDrawCall> TakeDrawQueue() {
  std::lock_guard<Lock> lock(g_drawMutex);
  std::vector<SimDrawCall> calls;
  calls.swap(g_drawQueue);
  return calls;
}

void __attribute__((thiscall))
DebugRectangleImpl(void*, const float* first, const float* second, std::uint32_t colour) {
  RecordDraw(0, first, second, colour);
}
void __attribute__((thiscall)) DebugLineImpl(void*, const float* from, const float* to, std::uint32_t colour) {
  RecordDraw(1, from, to, colour);
}

// A copy of a frame as presented (the library's overlay included), made on
// the render thread inside the swap chain's Present when a scenario asks for
// one: of the game's window or of the second window.
struct FrameCopy {
  std::atomic<bool> wanted{false};
  std::atomic<bool> ready{false};
  std::vector<std::uint8_t> pixels;
};
FrameCopy g_frameCopy;
FrameCopy g_secondFrameCopy;

void CopyPresentedFrame(IDXGISwapChain* swapChain, FrameCopy& copy) {
  ID3D11Texture2D* backBuffer = nullptr;
  if (FAILED(swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&backBuffer)))) {
    return;
  }
  D3D11_TEXTURE2D_DESC description;
  backBuffer->GetDesc(&description);
  description.Usage = D3D11_USAGE_STAGING;
  description.BindFlags = 0;
  description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  description.MiscFlags = 0;
  ID3D11Texture2D* staging = nullptr;
  if (description.SampleDesc.Count == 1 &&
      SUCCEEDED(g_objects.device->CreateTexture2D(&description, nullptr, &staging))) {
    g_objects.context->CopyResource(staging, backBuffer);
    D3D11_MAPPED_SUBRESOURCE mapped;
    if (SUCCEEDED(g_objects.context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped))) {
      copy.pixels.resize(static_cast<std::size_t>(description.Width) * description.Height * 4);
      for (unsigned row = 0; row < description.Height; ++row) {
        std::memcpy(&copy.pixels[static_cast<std::size_t>(row) * description.Width * 4],
                    static_cast<const std::uint8_t*>(mapped.pData) + row * mapped.RowPitch, description.Width * 4);
      }
      g_objects.context->Unmap(staging, 0);
      copy.ready.store(true);
    }
    staging->Release();
  }
  backBuffer->Release();
}

constexpr float kPerspectiveFovY = 1.0f;  // radians

void UpdatePerspectiveProjection(std::uint8_t* camera) {
  const float aspect = Get<float>(camera, member::CameraAspect);
  const float yScale = 1.0f / std::tan(kPerspectiveFovY / 2.0f);
  float projection[16] = {};
  projection[0] = aspect > 0.0f ? yScale / aspect : yScale;
  projection[5] = yScale;
  projection[10] = -1.0f;
  projection[11] = -1.0f;
  std::memcpy(camera + member::CameraProjection, projection, 64);
}

void __attribute__((fastcall)) ViewUpdateImpl(void* view, std::uint32_t) {
  UpdatePerspectiveProjection(static_cast<std::uint8_t*>(view) - member::CameraView);
}

// ---- placing the game ----

bool SpaceCovers(std::uint32_t from, std::uint32_t to) {
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(g_space);
  return from >= start && to <= start + g_spaceSize;
}

void BuildControllerPose() {
  const float pitch = 0.6f;  // looking down and ahead along +z
  const float c = std::cos(pitch), s = std::sin(pitch);
  const float pose[16] = {1, 0, 0, 0, 0, c, s, 0, 0, s, -c, 0, 0, 400, -600, 1};
  std::memcpy(g_controllerPose, pose, sizeof pose);
}

// A level's objects under a new game context; the root leads to them once
// they are complete. Objects of an earlier level are left where they are: a
// library may still be reading them.
void PlaceLevel(const char* path, const char* shortName) {
  SimObjects& o = g_objects;
  std::uint8_t* gameContext = NewObject(64);
  std::uint8_t* levelContext = NewObject(256);
  std::uint8_t* sceneOwner = NewObject(64);
  std::uint8_t* levelScene = NewObject(LevelSceneSize);
  std::uint8_t* sceneSettings = NewObject(128);
  std::uint8_t* settingsOwner = NewObject(1024);
  std::uint8_t* contextSettings = NewObject(128);
  std::uint8_t* levelObject = NewObject(128);
  std::uint8_t* sceneHolder = NewObject(32);
  std::uint8_t* sceneObject = NewObject(128);
  PutPointer(gameContext, member::GameContextLevelContext, levelContext);
  PutPointer(levelContext, member::LevelContextSceneOwner, sceneOwner);
  PutPointer(sceneOwner, member::SceneOwnerLevelScene, levelScene);
  PutPointer(levelScene, member::Table, g_levelSceneTable);
  PutPointer(levelScene, member::LevelSceneSceneSettings, sceneSettings);
  PutPointer(levelContext, member::LevelContextSettingsOwner, settingsOwner);
  PutPointer(settingsOwner, member::SettingsOwnerContextSettings, contextSettings);
  PutPointer(levelContext, member::LevelContextLevel, levelObject);
  PutPointer(levelObject, member::LevelPath, NewString(path));
  PutPointer(levelObject, member::LevelShortName, NewString(shortName));
  PutPointer(sceneHolder, member::SceneHolderSceneObject, sceneObject);
  Put<float>(sceneObject, member::SceneObjectFloatA, -1.0f);
  Put<float>(sceneObject, member::SceneObjectFloatB, -1.0f);
  // The game's own settings before any override.
  Put<std::int32_t>(sceneSettings, member::SceneSettingsA, 1024);
  Put<float>(sceneSettings, member::SceneSettingsB, 150.0f);
  Put<std::uint32_t>(sceneSettings, member::SceneSettingsC, 1);
  Put<float>(contextSettings, member::ContextSettingsA, 1500.0f);
  Put<std::uint8_t>(contextSettings, member::ContextSettingsB, 0);
  Put<float>(o.distance, member::DistanceA, 300.0f);
  Put<float>(o.distance, member::DistanceB, 300.0f);
  g_sceneHolder = sceneHolder;
  o.gameContext = gameContext;
  o.levelContext = levelContext;
  o.levelScene = levelScene;
  o.sceneSettings = sceneSettings;
  o.contextSettings = contextSettings;
  o.levelObject = levelObject;
  o.sceneObject = sceneObject;
  // Any level but the one the game was started with has its ground shifted
  // by half a block, so its tiles fail the ground truth.
  g_groundShift.store(std::strcmp(shortName, g_options.levelShortName) == 0 ? 0.0f : 32.0f);
  g_levelLoaded.store(true);
  std::atomic_thread_fence(std::memory_order_release);
  SetRoot(fixed::GameContextRoot, gameContext);
}

bool PlaceGame() {
  if (!SpaceCovers(fixed::GetDebugDrawer & ~0xFFFu, fixed::End)) {
    std::fprintf(stderr, "sim: the shell's address range does not cover the game's addresses\n");
    return false;
  }
  FillTable(g_cameraTable);
  FillTable(g_levelSceneTable);
  FillTable(g_inputTable);
  g_cameraTable[operation::CameraViewSettings] = reinterpret_cast<void*>(&CameraViewSettings);
  g_levelSceneTable[operation::LevelSceneHolder] = reinterpret_cast<void*>(&LevelSceneHolder);
  g_inputTable[operation::InputCursor] = reinterpret_cast<void*>(&InputCursor);
  g_inputTable[operation::InputCapture] = reinterpret_cast<void*>(&InputCapture);

  SimObjects& o = g_objects;
  o.renderer = NewObject(RendererSize);
  o.camera = NewObject(CameraSize);
  o.viewSettings = NewObject(ViewSettingsSize);
  o.distance = NewObject(64);
  o.factor = NewObject(64);
  o.input = NewObject(64);
  o.inputObject = NewObject(64);
  o.visualEnvironment = NewObject(VisualEnvironmentSize);
  g_debugDrawer = NewObject(64);

  Put<std::uint8_t>(o.renderer, member::RendererInputActive, 1);
  Put<std::uint32_t>(o.renderer, member::RendererScreenWidth, g_options.width);
  Put<std::uint32_t>(o.renderer, member::RendererScreenHeight, g_options.height);
  Put<std::uint32_t>(o.renderer, member::RendererAspectWidth, g_options.width);
  Put<std::uint32_t>(o.renderer, member::RendererAspectHeight, g_options.height);

  PutPointer(o.camera, member::Table, g_cameraTable);
  BuildControllerPose();
  ApplyPose(g_controllerPose);
  Put<float>(o.camera, member::CameraAspect,
             static_cast<float>(g_options.width) / static_cast<float>(g_options.height));
  UpdatePerspectiveProjection(o.camera);
  Put<float>(o.viewSettings, member::ViewSettingsOrthoSize, 500.0f);
  Put<std::uint8_t>(o.viewSettings, member::ViewSettingsOrthographic, 0);

  PutPointer(o.input, member::InputObject, o.inputObject);
  PutPointer(o.inputObject, member::Table, g_inputTable);
  Put<float>(o.factor, member::Factor, 1.0f);

  if (g_options.loadLevel) PlaceLevel(g_options.levelPath, g_options.levelShortName);
  SetRoot(fixed::CameraRoot, o.camera);
  SetRoot(fixed::DistanceRoot, o.distance);
  SetRoot(fixed::FactorRoot, o.factor);
  SetRoot(fixed::InputRoot, o.input);

  // Another build keeps another instruction here (mov eax, [esp + 8]).
  const std::uint8_t patchSite[4] = {0x8A, 0x44, 0x8A, 0x08};
  const std::uint8_t foreignPatchSite[4] = {0x8B, 0x44, 0x24, 0x08};
  const auto placeCameraUpdate = g_options.foreignPrologue ? &PlaceLeadingJumpFunction : &PlaceFrameFunction;
  return placeCameraUpdate(fixed::CameraUpdate, reinterpret_cast<const void*>(&CameraUpdateImpl)) &&
         PlaceExceptionFrameFunction(fixed::VisualEnvUpdate, reinterpret_cast<const void*>(&VisualEnvUpdateImpl)) &&
         PlaceFrameFunction(fixed::GetDebugDrawer, reinterpret_cast<const void*>(&GetDebugDrawerImpl)) &&
         PlaceFrameFunction(fixed::DebugDrawerRectangle, reinterpret_cast<const void*>(&DebugRectangleImpl)) &&
         PlaceFrameFunction(fixed::DebugDrawerLine, reinterpret_cast<const void*>(&DebugLineImpl)) &&
         PlaceFrameFunction(fixed::ViewUpdate, reinterpret_cast<const void*>(&ViewUpdateImpl)) &&
         PlaceBytes(fixed::FreeCameraPatchSite, g_options.foreignPatchSite ? foreignPatchSite : patchSite, 4);
}

// ---- threads ----

// A scenario's marker: once the window thread has taken it, every message
// posted before it has been taken too (and has passed the library's hook).
constexpr UINT kMessageMarker = WM_APP + 0x5A1;
std::atomic<std::uint32_t> g_markersPosted{0};
std::atomic<std::uint32_t> g_markersSeen{0};

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMessageMarker) {
    g_markersSeen.store(static_cast<std::uint32_t>(wParam));
    return 0;
  }
  if (message == WM_CLOSE) {
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// The game's window thread: owns the window and pumps its messages.
DWORD WINAPI WindowThread(LPVOID) {
  const char* className = g_options.registerWindowClass ? "Battlefield 3" : "SimulatedGameWindow";
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = &WindowProcedure;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = className;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  RegisterClassA(&windowClass);
  RECT rectangle = {0, 0, static_cast<LONG>(g_options.width), static_cast<LONG>(g_options.height)};
  AdjustWindowRect(&rectangle, WS_OVERLAPPEDWINDOW, FALSE);
  g_objects.window =
      CreateWindowA(className, "Battlefield 3\x99", WS_OVERLAPPEDWINDOW, 0, 0, rectangle.right - rectangle.left,
                    rectangle.bottom - rectangle.top, nullptr, nullptr, windowClass.hInstance, nullptr);
  if (g_objects.window != nullptr && g_options.secondWindow) {
    // Beside the game's window and never in front of it: the player's keys
    // and clicks stay with the game.
    RECT second = {0, 0, static_cast<LONG>(kSimSecondWindowWidth), static_cast<LONG>(kSimSecondWindowHeight)};
    AdjustWindowRect(&second, WS_OVERLAPPEDWINDOW, FALSE);
    g_objects.secondWindow = CreateWindowA(className, "Second window", WS_OVERLAPPEDWINDOW, rectangle.right + 20, 0,
                                           second.right - second.left, second.bottom - second.top, nullptr, nullptr,
                                           windowClass.hInstance, nullptr);
    if (g_objects.secondWindow != nullptr) ShowWindow(g_objects.secondWindow, SW_SHOWNOACTIVATE);
  }
  if (g_objects.window != nullptr) {
    ShowWindow(g_objects.window, SW_SHOWNORMAL);
    // The player's keys go to the foreground window, as in the game.
    SetForegroundWindow(g_objects.window);
    SetFocus(g_objects.window);
  }
  SetEvent(g_windowReady);
  if (g_objects.window == nullptr) return 1;
  MSG message;
  for (;;) {
    if (g_options.peekBeforeRemove) {
      // A look first, then the same message taken: hooks see it twice.
      MSG peeked;
      if (!PeekMessageA(&peeked, nullptr, 0, 0, PM_NOREMOVE)) {
        WaitMessage();
        continue;
      }
    }
    if (GetMessageA(&message, nullptr, 0, 0) <= 0) break;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}

// The side of the blocks the ground is drawn in: 16 pixels right after the
// camera jumped more than half a view, refining to 8, then a pause of a third
// of the streaming time with no change (as streaming stalls on a read), then
// 2 and at the end 1.
float StreamingBlock(const ViewState& view) {
  const unsigned set = g_streamingSet.load();
  const unsigned total = set == kStreamingAsStarted ? g_options.streamingMilliseconds : set;
  if (total == 0) {
    g_streaming = false;
    return 1.0f;
  }
  const float dx = view.position[0] - g_lastViewX;
  const float dz = view.position[2] - g_lastViewZ;
  const float half = view.orthoHeight * 0.5f;
  const DWORD now = GetTickCount();
  if (g_viewGathered && (std::fabs(dx) > half || std::fabs(dz) > half)) {
    g_streamingSince = now;
    g_streaming = true;
  }
  g_viewGathered = true;
  g_lastViewX = view.position[0];
  g_lastViewZ = view.position[2];
  if (!g_streaming) return 1.0f;
  const DWORD elapsed = now - g_streamingSince;
  if (elapsed < total / 6) return 16.0f;
  if (elapsed < total / 3) return 8.0f;
  if (elapsed < total * 2 / 3) return 4.0f;  // the pause: nothing changes
  if (elapsed < total) return 2.0f;
  g_streaming = false;
  return 1.0f;
}

ViewState GatherView() {
  std::uint8_t* camera = g_objects.camera;
  ViewState view = {};
  {
    std::lock_guard<Lock> lock(g_viewMutex);
    const float* pose = reinterpret_cast<const float*>(camera + member::CameraToWorld);
    for (int i = 0; i < 3; ++i) {
      view.right[i] = pose[i];
      view.up[i] = pose[4 + i];
      view.back[i] = pose[8 + i];
      view.position[i] = pose[12 + i];
    }
  }
  const float width = static_cast<float>(g_options.width);
  const float height = static_cast<float>(g_options.height);
  const bool orthographic = Get<std::uint8_t>(g_objects.viewSettings, member::ViewSettingsOrthographic) != 0;
  const float orthoSize = Get<float>(g_objects.viewSettings, member::ViewSettingsOrthoSize);
  view.orthoHeight = orthoSize;
  view.orthoWidth = orthoSize * width / height;
  view.screenWidth = width;
  view.screenHeight = height;
  view.orthographic = orthographic ? 1.0f : 0.0f;
  view.fog = g_fogSeen.load() != 0 ? 1.0f : 0.0f;
  const float yScale = 1.0f / std::tan(kPerspectiveFovY / 2.0f);
  view.tanHalfY = 1.0f / yScale;
  view.tanHalfX = view.tanHalfY * width / height;
  view.blockPixels = StreamingBlock(view);
  view.groundKind = static_cast<float>(g_groundKind.load());
  // Phases from 1: 0 means none. Drawn frames are counted by g_frames.
  const float frame = static_cast<float>(g_frames.load() % 100000 + 1);
  view.waterPhase = g_options.water ? frame : 0.0f;
  view.waterLevels = static_cast<float>(g_options.waterLevels);
  view.hudPhase = g_options.hud ? frame : 0.0f;
  if (g_options.levelGround) {
    view.groundShiftX = g_groundShift.load();
    view.groundShiftZ = view.groundShiftX;
    view.black = g_levelLoaded.load() ? 0.0f : 1.0f;
  }

  // Keep the camera members the picking reads consistent with this view.
  Put<std::uint32_t>(camera, member::CameraIsOrthographic, orthographic ? 1u : 0u);
  Put<float>(camera, member::CameraOrthoWidth, view.orthoWidth);
  Put<float>(camera, member::CameraOrthoHeight, view.orthoHeight);
  if (orthographic) {
    float projection[16] = {};
    projection[0] = 2.0f / view.orthoWidth;
    projection[5] = 2.0f / view.orthoHeight;
    projection[10] = -0.0001f;
    projection[15] = 1.0f;
    std::memcpy(camera + member::CameraProjection, projection, 64);
  }
  return view;
}

// The game following a new window size: nothing of its own holds the old
// buffers when it calls ResizeBuffers, and its view of the new back buffer
// is made afterwards.
void ResizeSwapChain(unsigned width, unsigned height) {
  g_hostile.ReleaseSized();
  g_objects.context->ClearState();
  g_objects.context->Flush();
  if (g_renderTarget != nullptr) g_renderTarget->Release();
  g_renderTarget = nullptr;
  const HRESULT result = g_objects.swapChain->ResizeBuffers(0, width, height, DXGI_FORMAT_UNKNOWN, 0);
  g_resizeResult.store(static_cast<std::int32_t>(result));
  if (SUCCEEDED(result)) {
    g_options.width = width;
    g_options.height = height;
    Put<std::uint32_t>(g_objects.renderer, member::RendererScreenWidth, width);
    Put<std::uint32_t>(g_objects.renderer, member::RendererScreenHeight, height);
    Put<std::uint32_t>(g_objects.renderer, member::RendererAspectWidth, width);
    Put<std::uint32_t>(g_objects.renderer, member::RendererAspectHeight, height);
    {
      std::lock_guard<Lock> lock(g_viewMutex);
      Put<float>(g_objects.camera, member::CameraAspect, static_cast<float>(width) / static_cast<float>(height));
      UpdatePerspectiveProjection(g_objects.camera);
    }
    RECT rectangle = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    AdjustWindowRect(&rectangle, WS_OVERLAPPEDWINDOW, FALSE);
    SetWindowPos(g_objects.window, nullptr, 0, 0, rectangle.right - rectangle.left, rectangle.bottom - rectangle.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
  } else {
    std::fprintf(stderr, "sim: ResizeBuffers failed (0x%lX)\n", static_cast<unsigned long>(result));
  }
  ID3D11Texture2D* backBuffer = nullptr;
  if (SUCCEEDED(g_objects.swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&backBuffer)))) {
    g_objects.device->CreateRenderTargetView(backBuffer, nullptr, &g_renderTarget);
    backBuffer->Release();
  }
}

std::atomic<bool> g_paceHeld{false};
// Minimised: no frame is drawn or presented.
std::atomic<bool> g_presentsHeld{false};
// How often a frame is first presented as a test (0: never); the command
// line's value until a scenario sets another.
std::atomic<unsigned> g_testPresentEvery{0};
ID3D11RenderTargetView* g_secondTarget = nullptr;

// The second window's frame: its own colour, presented through the swap
// chain's table like the game's, so a library that replaced the entry sees it.
void PresentSecondWindow() {
  if (g_objects.secondSwapChain == nullptr || g_secondTarget == nullptr) return;
  const float colour[4] = {kSimSecondWindowColour[0] / 255.0f, kSimSecondWindowColour[1] / 255.0f,
                           kSimSecondWindowColour[2] / 255.0f, kSimSecondWindowColour[3] / 255.0f};
  g_objects.context->ClearRenderTargetView(g_secondTarget, colour);
  g_objects.secondSwapChain->Present(0, 0);
}

// How long a frame waits between gathering its view and its Present.
DWORD FrameDelay(std::uint64_t frame, std::uint32_t* random) {
  if (g_paceHeld.load()) return 0;
  DWORD delay = g_options.frameMilliseconds;
  if (g_options.frameJitter > 0) {
    *random = *random * 1664525u + 1013904223u;
    delay += (*random >> 8) % (g_options.frameJitter + 1);
  }
  if (g_options.hitchEvery > 0 && frame % g_options.hitchEvery == g_options.hitchEvery - 1) {
    delay += g_options.hitchMilliseconds;
  }
  return delay;
}

// What the frame drawn from `view` shows besides the ground the view sees:
// the image held during a repeat, eye adaptation after a move, flicker and
// a ground that never stands still. Render thread only.
class FrameEffects {
 public:
  ViewState Apply(const ViewState& view, std::uint64_t frame) {
    const bool repeating = g_options.repeatEvery > 0 && g_options.repeatTimes > 1 && m_drawn &&
                           frame % g_options.repeatEvery != 0 && frame % g_options.repeatEvery < g_options.repeatTimes;
    if (repeating) return m_last;
    ViewState shown = view;
    const bool moved = m_drawn && (view.position[0] != m_lastPosition[0] || view.position[2] != m_lastPosition[2] ||
                                   view.orthoHeight != m_lastOrthoHeight);
    if (moved) {
      m_exposure = g_options.exposureDrift * kSimExposureJumpFrames;
    } else {
      m_exposure = m_exposure > g_options.exposureDrift ? m_exposure - g_options.exposureDrift : 0;
    }
    m_lastPosition[0] = view.position[0];
    m_lastPosition[2] = view.position[2];
    m_lastOrthoHeight = view.orthoHeight;
    const bool odd = frame % 2 == 1;
    shown.brightness = static_cast<float>(m_exposure + (odd ? g_options.flicker : 0));
    if (odd) shown.groundShiftX += static_cast<float>(g_options.restlessUnits);
    m_drawn = true;
    m_last = shown;
    return shown;
  }

 private:
  bool m_drawn = false;
  ViewState m_last{};
  float m_lastPosition[3] = {};
  float m_lastOrthoHeight = 0.0f;
  unsigned m_exposure = 0;
};

// The render lag from the next frame on; the command line's until a
// scenario sets another.
std::atomic<unsigned> g_renderLag{0};

DWORD WINAPI RenderThread(LPVOID) {
  // The views of the last frames: a frame is drawn from the one gathered
  // the render lag earlier, as a renderer some frames deep does.
  std::vector<ViewState> views(kSimMaxRenderLag + 1);
  FrameEffects effects;
  std::uint64_t frame = 0;
  std::uint32_t random = 12345u;
  while (g_running.load()) {
    if (g_presentsHeld.load()) {
      Sleep(10);  // a minimised game's idle loop
      continue;
    }
    if (g_resizeWanted.load(std::memory_order_acquire)) {
      ResizeSwapChain(g_resizeWidth, g_resizeHeight);
      g_resizeWanted.store(false, std::memory_order_release);
    }
    const ViewState gathered = GatherView();
    if (frame == 0) std::fill(views.begin(), views.end(), gathered);
    views[frame % views.size()] = gathered;
    if (g_options.renderLagChangeFrame != 0 && frame == g_options.renderLagChangeFrame) {
      g_renderLag.store(g_options.renderLagLater);
    }
    const std::uint64_t lag = std::min<std::uint64_t>(g_renderLag.load(), kSimMaxRenderLag);
    const ViewState view = effects.Apply(views[(frame + views.size() - lag) % views.size()], frame);
    g_ground.Draw(g_objects.context, g_renderTarget, view, g_options.width, g_options.height);
    g_debugDraw.Draw(g_objects.context, g_renderTarget, TakeDrawQueue(), g_options.width, g_options.height);
    // What the game leaves bound when it presents.
    const unsigned hostile = g_hostileFlags.load(std::memory_order_acquire);
    g_hostileComplete.store(
        g_hostile.Bind(g_objects.context, g_renderTarget, hostile, g_options.width, g_options.height));
    g_hostileAppliedFrame.store(g_frames.load(), std::memory_order_release);
    if (g_stateReadWanted.load(std::memory_order_acquire)) {
      g_stateBefore = ReadPipelineState(g_objects.context);
      g_stateBeforeTaken.store(true);
    }
    // Through the swap chain's table, as the game calls it: hooks see it.
    LARGE_INTEGER before, after;
    const DWORD delay = FrameDelay(frame, &random);
    if (delay > 0) Sleep(delay);
    // A game asking, with its frame drawn, whether it could be shown.
    const unsigned testEvery = g_testPresentEvery.load();
    if (testEvery > 0 && frame % testEvery == 0) g_objects.swapChain->Present(0, DXGI_PRESENT_TEST);
    QueryPerformanceCounter(&before);
    g_objects.swapChain->Present(0, 0);
    QueryPerformanceCounter(&after);
    g_presentTicks[g_frames.load() % kPresentHistory] = after.QuadPart - before.QuadPart;
    g_presentStarts[g_frames.load() % kPresentHistory] = before.QuadPart;
    ++g_frames;
    ++frame;
    PresentSecondWindow();
    if (g_options.frameMilliseconds == 0 || g_paceHeld.load()) Sleep(10);
  }
  return 0;
}

using CameraUpdateFunction = void(__attribute__((thiscall)) *)(void* self, float* matrix);
using VisualEnvUpdateFunction = void(__attribute__((thiscall)) *)(void* self, std::uint32_t argument);

DWORD WINAPI CameraThread(LPVOID) {
  auto update = reinterpret_cast<CameraUpdateFunction>(static_cast<std::uintptr_t>(fixed::CameraUpdate));
  while (g_running.load()) {
    float matrix[16];
    std::memcpy(matrix, g_controllerPose, sizeof matrix);
    update(g_objects.camera, matrix);
    Sleep(5);
  }
  return 0;
}

DWORD WINAPI VisualEnvThread(LPVOID) {
  auto update = reinterpret_cast<VisualEnvUpdateFunction>(static_cast<std::uintptr_t>(fixed::VisualEnvUpdate));
  while (g_running.load()) {
    update(g_objects.visualEnvironment, 0);
    // The renderer fogs with what the whole update left behind.
    g_fogSeen.store(Get<std::uint32_t>(g_objects.visualEnvironment, member::VisualEnvFog));
    Sleep(5);
  }
  return 0;
}

// The swap chain's own Present. The simulation puts its recorder in the
// table first, so a library that replaces the entry later calls the recorder
// with the frame it has drawn on, just before the frame is shown.
using PresentFunction = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain* swapChain, UINT syncInterval, UINT flags);
PresentFunction g_swapChainPresent = nullptr;

HRESULT STDMETHODCALLTYPE RecordingPresent(IDXGISwapChain* swapChain, UINT syncInterval, UINT flags) {
  // A test present shows nothing: only the frames shown are recorded.
  if ((flags & DXGI_PRESENT_TEST) != 0) return g_swapChainPresent(swapChain, syncInterval, flags);
  if (swapChain == g_objects.secondSwapChain) {
    if (g_secondFrameCopy.wanted.exchange(false)) CopyPresentedFrame(swapChain, g_secondFrameCopy);
    return g_swapChainPresent(swapChain, syncInterval, flags);
  }
  if (g_stateBeforeTaken.exchange(false)) {
    g_stateAfter = ReadPipelineState(g_objects.context);
    g_stateReadWanted.store(false);
    g_stateReadReady.store(true, std::memory_order_release);
  }
  if (g_frameCopy.wanted.exchange(false)) CopyPresentedFrame(swapChain, g_frameCopy);
  return g_swapChainPresent(swapChain, syncInterval, flags);
}

void InstallPresentRecorder() {
  void** table = *reinterpret_cast<void***>(g_objects.swapChain);
  DWORD old = 0;
  void** entry = &table[operation::SwapChainPresent];
  if (!VirtualProtect(entry, sizeof(void*), PAGE_EXECUTE_READWRITE, &old)) return;
  g_swapChainPresent = reinterpret_cast<PresentFunction>(*entry);
  *entry = reinterpret_cast<void*>(&RecordingPresent);
  VirtualProtect(entry, sizeof(void*), old, &old);
}

// The second window's swap chain, on the game's device, from the factory
// that made the game's.
bool CreateSecondSwapChain() {
  IDXGIFactory* factory = nullptr;
  if (FAILED(g_objects.swapChain->GetParent(__uuidof(IDXGIFactory), reinterpret_cast<void**>(&factory)))) {
    std::fprintf(stderr, "sim: cannot reach the swap chain's factory\n");
    return false;
  }
  DXGI_SWAP_CHAIN_DESC description = {};
  description.BufferDesc.Width = kSimSecondWindowWidth;
  description.BufferDesc.Height = kSimSecondWindowHeight;
  description.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  description.BufferDesc.RefreshRate = {60, 1};
  description.SampleDesc.Count = 1;
  description.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  description.BufferCount = 1;
  description.OutputWindow = g_objects.secondWindow;
  description.Windowed = TRUE;
  description.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
  HRESULT result = factory->CreateSwapChain(g_objects.device, &description, &g_objects.secondSwapChain);
  factory->Release();
  ID3D11Texture2D* backBuffer = nullptr;
  if (SUCCEEDED(result)) {
    result = g_objects.secondSwapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&backBuffer));
  }
  if (SUCCEEDED(result)) {
    result = g_objects.device->CreateRenderTargetView(backBuffer, nullptr, &g_secondTarget);
    backBuffer->Release();
  }
  if (FAILED(result)) {
    std::fprintf(stderr, "sim: cannot set up the second window's swap chain (0x%lX)\n",
                 static_cast<unsigned long>(result));
    return false;
  }
  return true;
}

bool CreateDevice() {
  DXGI_SWAP_CHAIN_DESC description = {};
  description.BufferDesc.Width = g_options.width;
  description.BufferDesc.Height = g_options.height;
  description.BufferDesc.Format = g_options.format;
  description.BufferDesc.RefreshRate = {60, 1};
  description.SampleDesc.Count = g_options.sampleCount;
  description.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  description.BufferCount = 1;
  description.OutputWindow = g_objects.window;
  description.Windowed = TRUE;
  description.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
  const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_0};
  HRESULT result =
      D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 2, D3D11_SDK_VERSION,
                                    &description, &g_objects.swapChain, &g_objects.device, nullptr, &g_objects.context);
  if (FAILED(result)) {
    std::fprintf(stderr, "sim: cannot create the device and swap chain (0x%lX)\n", static_cast<unsigned long>(result));
    return false;
  }
  ID3D11Texture2D* backBuffer = nullptr;
  result = g_objects.swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&backBuffer));
  if (SUCCEEDED(result)) {
    result = g_objects.device->CreateRenderTargetView(backBuffer, nullptr, &g_renderTarget);
    backBuffer->Release();
  }
  if (FAILED(result) || !g_ground.Init(g_objects.device) || !g_debugDraw.Init(g_objects.device) ||
      !g_hostile.Init(g_objects.device)) {
    std::fprintf(stderr, "sim: cannot set up rendering (0x%lX)\n", static_cast<unsigned long>(result));
    return false;
  }
  if (g_objects.secondWindow != nullptr && !CreateSecondSwapChain()) return false;
  InstallPresentRecorder();
  Put<std::uint32_t>(g_objects.renderer, member::RendererDevice, reinterpret_cast<std::uintptr_t>(g_objects.device));
  Put<std::uint32_t>(g_objects.renderer, member::RendererDeviceContext,
                     reinterpret_cast<std::uintptr_t>(g_objects.context));
  Put<std::uint32_t>(g_objects.renderer, member::RendererSwapChain,
                     reinterpret_cast<std::uintptr_t>(g_objects.swapChain));
  return true;
}

HANDLE StartThread(LPTHREAD_START_ROUTINE routine) {
  HANDLE thread = CreateThread(nullptr, 0, routine, nullptr, 0, nullptr);
  if (thread != nullptr) g_threads[g_threadCount++] = thread;
  return thread;
}

}  // namespace
}  // namespace sim

using namespace sim;

extern "C" SIM_API bool SimStart(const SimOptions* options) {
  g_options = *options;
  g_testPresentEvery.store(g_options.testPresentEvery);
  g_groundKind.store(g_options.groundKind);
  g_renderLag.store(g_options.renderLag);
  if (!PlaceGame()) return false;
  g_windowReady = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  g_running.store(true);
  StartThread(&WindowThread);
  WaitForSingleObject(g_windowReady, 10000);
  if (g_objects.window == nullptr) {
    std::fprintf(stderr, "sim: cannot create the game window\n");
    return false;
  }
  if (!CreateDevice()) return false;
  SetRoot(fixed::RendererRoot, g_objects.renderer);
  StartThread(&RenderThread);
  StartThread(&CameraThread);
  StartThread(&VisualEnvThread);
  return true;
}

extern "C" SIM_API void SimStop() {
  g_running.store(false);
  if (g_objects.window != nullptr) PostMessageA(g_objects.window, WM_CLOSE, 0, 0);
  WaitForMultipleObjects(g_threadCount, g_threads, TRUE, 5000);
}

extern "C" SIM_API const SimObjects* SimGetObjects() { return &g_objects; }

extern "C" SIM_API HMODULE SimLoadProduct(const char* path) { return LoadLibraryA(path); }

namespace {
// The loader SimInjectProduct runs; null: vantorel-load.exe beside the shell.
const char* g_loaderPath = nullptr;
}  // namespace

extern "C" SIM_API void SimUseLoader(const char* path) { g_loaderPath = path; }

extern "C" SIM_API bool SimInjectProduct(const char* path) {
  // The loader is built beside the shell.
  char loader[MAX_PATH];
  if (g_loaderPath != nullptr) {
    std::snprintf(loader, sizeof loader, "%s", g_loaderPath);
  } else {
    const DWORD length = GetModuleFileNameA(nullptr, loader, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    char* slash = std::strrchr(loader, '\\');
    if (slash == nullptr) return false;
    std::snprintf(slash + 1, static_cast<std::size_t>(loader + MAX_PATH - slash - 1), "vantorel-load.exe");
  }
  std::string commandLine =
      std::string("\"") + loader + "\" --pid " + std::to_string(GetCurrentProcessId()) + " --dll \"" + path + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(loader, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "sim: cannot start %s (error %lu)\n", loader, GetLastError());
    return false;
  }
  DWORD exitCode = 1;
  if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return exitCode == 0;
}

extern "C" SIM_API bool SimLoadLevel(const char* path, const char* shortName) {
  if (path == nullptr || shortName == nullptr || g_objects.camera == nullptr) return false;
  PlaceLevel(path, shortName);
  return true;
}

extern "C" SIM_API int SimFrameIntervals(std::uint64_t fromFrame, double* milliseconds, int capacity) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  const std::uint64_t end = g_frames.load();
  if (end > kPresentHistory && fromFrame < end - kPresentHistory + 1) fromFrame = end - kPresentHistory + 1;
  int count = 0;
  for (std::uint64_t frame = fromFrame + 1; frame < end && count < capacity; ++frame) {
    const long long ticks = g_presentStarts[frame % kPresentHistory] - g_presentStarts[(frame - 1) % kPresentHistory];
    milliseconds[count++] = static_cast<double>(ticks) * 1000.0 / static_cast<double>(frequency.QuadPart);
  }
  return count;
}

extern "C" SIM_API void SimHoldPace(bool held) { g_paceHeld.store(held); }

extern "C" SIM_API void SimHoldPresents(bool held) { g_presentsHeld.store(held); }

extern "C" SIM_API SimOptions SimGetOptions() {
  SimOptions options = g_options;
  options.groundKind = g_groundKind.load();
  return options;
}

extern "C" SIM_API void SimSetGround(unsigned kind) { g_groundKind.store(kind); }

extern "C" SIM_API void SimSetStreaming(unsigned milliseconds) { g_streamingSet.store(milliseconds); }

extern "C" SIM_API void SimSetRenderLag(unsigned frames) { g_renderLag.store(std::min(frames, kSimMaxRenderLag)); }

extern "C" SIM_API void SimUnloadLevel() {
  g_levelLoaded.store(false);
  SetRoot(fixed::GameContextRoot, nullptr);
}

extern "C" SIM_API bool SimResizeBuffers(unsigned width, unsigned height, std::int32_t* result) {
  if (width == 0 || height == 0 || g_resizeWanted.load()) return false;
  g_resizeWidth = width;
  g_resizeHeight = height;
  g_resizeWanted.store(true, std::memory_order_release);
  const DWORD start = GetTickCount();
  while (g_resizeWanted.load(std::memory_order_acquire)) {
    if (GetTickCount() - start > 10000) return false;
    Sleep(1);
  }
  if (result != nullptr) *result = g_resizeResult.load();
  return true;
}

extern "C" SIM_API bool SimSetHostileState(unsigned flags) {
  g_hostileFlags.store(flags, std::memory_order_release);
  // Two frames: the first may have read the flags before they changed.
  const std::uint64_t after = g_frames.load() + 1;
  const DWORD start = GetTickCount();
  while (g_hostileAppliedFrame.load(std::memory_order_acquire) <= after) {
    if (GetTickCount() - start > 10000) return false;
    Sleep(1);
  }
  return g_hostileComplete.load();
}

extern "C" SIM_API int SimReadPipelineState(SimStateEntry* before, SimStateEntry* after, int capacity) {
  g_stateReadReady.store(false);
  g_stateReadWanted.store(true, std::memory_order_release);
  const DWORD start = GetTickCount();
  while (!g_stateReadReady.load(std::memory_order_acquire)) {
    if (GetTickCount() - start > 10000) return -1;
    Sleep(1);
  }
  const int count = static_cast<int>(std::min(g_stateBefore.size(), g_stateAfter.size()));
  for (int i = 0; i < count && i < capacity; ++i) {
    before[i] = g_stateBefore[i];
    after[i] = g_stateAfter[i];
  }
  return count;
}

extern "C" SIM_API std::uint64_t SimFrameCount() { return g_frames.load(); }

extern "C" SIM_API bool SimWaitWindowMessages(HWND window, unsigned timeoutMilliseconds) {
  const std::uint32_t marker = g_markersPosted.fetch_add(1) + 1;
  if (!PostMessageA(window, kMessageMarker, marker, 0)) return false;
  const DWORD start = GetTickCount();
  while (g_markersSeen.load() < marker) {
    if (GetTickCount() - start > timeoutMilliseconds) return false;
    Sleep(1);
  }
  return true;
}

extern "C" SIM_API bool SimWaitFrames(int frames, unsigned timeoutMilliseconds) {
  const std::uint64_t target = g_frames.load() + static_cast<std::uint64_t>(frames);
  const DWORD start = GetTickCount();
  while (g_frames.load() < target) {
    if (GetTickCount() - start > timeoutMilliseconds) return false;
    Sleep(1);
  }
  return true;
}

extern "C" SIM_API int SimPresentMicroseconds(std::uint64_t fromFrame, double* durations, int capacity) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  const std::uint64_t end = g_frames.load();
  if (end > kPresentHistory && fromFrame < end - kPresentHistory) fromFrame = end - kPresentHistory;
  int count = 0;
  for (std::uint64_t frame = fromFrame; frame < end && count < capacity; ++frame) {
    durations[count++] =
        static_cast<double>(g_presentTicks[frame % kPresentHistory]) * 1e6 / static_cast<double>(frequency.QuadPart);
  }
  return count;
}

namespace sim {
namespace {
bool TakeFrameCopy(FrameCopy& copy, std::uint8_t* pixels, unsigned size) {
  copy.ready.store(false);
  copy.wanted.store(true);
  const DWORD start = GetTickCount();
  while (!copy.ready.load()) {
    if (GetTickCount() - start > 5000) return false;
    Sleep(1);
  }
  if (copy.pixels.size() != size) return false;
  std::memcpy(pixels, copy.pixels.data(), size);
  return true;
}
}  // namespace
}  // namespace sim

extern "C" SIM_API bool SimCopyPresentedFrame(std::uint8_t* pixels, unsigned size) {
  return TakeFrameCopy(g_frameCopy, pixels, size);
}

extern "C" SIM_API bool SimCopySecondWindowFrame(std::uint8_t* pixels, unsigned size) {
  if (g_objects.secondSwapChain == nullptr) return false;
  return TakeFrameCopy(g_secondFrameCopy, pixels, size);
}

extern "C" SIM_API void SimSetTestPresents(unsigned every) { g_testPresentEvery.store(every); }

extern "C" SIM_API int SimDrawCalls(std::uint64_t fromFrame, SimDrawCall* calls, int capacity) {
  std::lock_guard<Lock> lock(g_drawMutex);
  int count = 0;
  for (const SimDrawCall& call : g_drawCalls) {
    if (call.frame < fromFrame) continue;
    if (count < capacity) calls[count] = call;
    ++count;
  }
  return count;
}

extern "C" SIM_API std::uint64_t SimCameraUpdateCount() { return g_cameraUpdates.load(); }
extern "C" SIM_API std::uint64_t SimVisualEnvUpdateCount() { return g_visualEnvUpdates.load(); }

extern "C" SIM_API int SimInputCalls(SimInputCall* calls, int capacity) {
  std::lock_guard<Lock> lock(g_inputMutex);
  const int count = static_cast<int>(g_inputCalls.size());
  for (int i = 0; i < count && i < capacity; ++i) calls[i] = g_inputCalls[i];
  return count;
}

extern "C" SIM_API int SimMain(int argc, char** argv, unsigned char* space, unsigned size) {
  g_space = space;
  g_spaceSize = size;
  return RunFromCommandLine(argc, argv);
}
