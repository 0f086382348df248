// The simulated game: the roots, objects and functions of the one game build
// the library targets, at their fixed addresses, with the effects the library
// relies on; a window, a Direct3D 11 device and swap chain, a render thread
// presenting frames, and game threads updating the camera and the visual
// environment.
#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <vector>
#include "sim_lock.h"

#include "sim_api.h"
#include "sim_code.h"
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
HANDLE g_threads[4] = {};
int g_threadCount = 0;
HANDLE g_windowReady = nullptr;
GroundRenderer g_ground;
ID3D11RenderTargetView* g_renderTarget = nullptr;

Lock g_inputMutex;
std::vector<SimInputCall> g_inputCalls;

// The game's own camera controller: a perspective view over the level.
float g_controllerPose[16];
// The game's current view, as its camera update last applied it.
Lock g_viewMutex;

// Game memory helpers.
std::uint8_t* NewObject(unsigned size) { return static_cast<std::uint8_t*>(std::calloc(1, size)); }
void SetRoot(std::uint32_t root, const void* object) {
  Put<std::uint32_t>(reinterpret_cast<void*>(static_cast<std::uintptr_t>(root)), 0,
                     static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(object)));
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

bool PatchSiteIsNoOp() {
  return Get<std::uint32_t>(reinterpret_cast<void*>(static_cast<std::uintptr_t>(fixed::FreeCameraPatchSite)), 0) ==
         0x90909090u;
}

void ApplyPose(const float* pose) {
  std::uint8_t* camera = g_objects.camera;
  std::memcpy(camera + 3552, pose, 64);
  std::memcpy(camera + 720, pose, 64);
  Put<float>(camera, 128, pose[12]);
  Put<float>(camera, 136, pose[14]);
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
  Put<std::uint32_t>(environment, 692, kGameFog);
  ++g_visualEnvUpdates;
}

void* g_debugDrawer = nullptr;
void* GetDebugDrawerImpl() { return g_debugDrawer; }

Lock g_drawMutex;
std::vector<SimDrawCall> g_drawCalls;

void RecordDraw(int kind, const float* first, const float* second, std::uint32_t colour) {
  std::lock_guard<Lock> lock(g_drawMutex);
  if (g_drawCalls.size() >= 100000) g_drawCalls.erase(g_drawCalls.begin(), g_drawCalls.begin() + 50000);
  g_drawCalls.push_back({kind, {first[0], first[1]}, {second[0], second[1]}, colour, g_frames.load()});
}

void __attribute__((thiscall))
DebugRectangleImpl(void*, const float* first, const float* second, std::uint32_t colour) {
  RecordDraw(0, first, second, colour);
}
void __attribute__((thiscall)) DebugLineImpl(void*, const float* from, const float* to, std::uint32_t colour) {
  RecordDraw(1, from, to, colour);
}

// A copy of the frame as presented (the library's overlay included), made
// on the render thread right after a Present when a scenario asks for one.
std::atomic<bool> g_frameCopyWanted{false};
std::atomic<bool> g_frameCopyReady{false};
std::vector<std::uint8_t> g_frameCopy;

void CopyPresentedFrame() {
  ID3D11Texture2D* backBuffer = nullptr;
  if (FAILED(g_objects.swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&backBuffer)))) {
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
      g_frameCopy.resize(static_cast<std::size_t>(description.Width) * description.Height * 4);
      for (unsigned row = 0; row < description.Height; ++row) {
        std::memcpy(&g_frameCopy[static_cast<std::size_t>(row) * description.Width * 4],
                    static_cast<const std::uint8_t*>(mapped.pData) + row * mapped.RowPitch, description.Width * 4);
      }
      g_objects.context->Unmap(staging, 0);
      g_frameCopyReady.store(true);
    }
    staging->Release();
  }
  backBuffer->Release();
}

constexpr float kPerspectiveFovY = 1.0f;  // radians

void UpdatePerspectiveProjection(std::uint8_t* camera) {
  const float aspect = Get<float>(camera, 168);
  const float yScale = 1.0f / std::tan(kPerspectiveFovY / 2.0f);
  float projection[16] = {};
  projection[0] = aspect > 0.0f ? yScale / aspect : yScale;
  projection[5] = yScale;
  projection[10] = -1.0f;
  projection[11] = -1.0f;
  std::memcpy(camera + 784, projection, 64);
}

void __attribute__((fastcall)) ViewUpdateImpl(void* view, std::uint32_t) {
  UpdatePerspectiveProjection(static_cast<std::uint8_t*>(view) - 80);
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

bool PlaceGame() {
  if (!SpaceCovers(fixed::GetDebugDrawer & ~0xFFFu, fixed::End)) {
    std::fprintf(stderr, "sim: the shell's address range does not cover the game's addresses\n");
    return false;
  }
  FillTable(g_cameraTable);
  FillTable(g_levelSceneTable);
  FillTable(g_inputTable);
  g_cameraTable[13] = reinterpret_cast<void*>(&CameraViewSettings);
  g_levelSceneTable[13] = reinterpret_cast<void*>(&LevelSceneHolder);
  g_inputTable[11] = reinterpret_cast<void*>(&InputCursor);
  g_inputTable[15] = reinterpret_cast<void*>(&InputCapture);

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

  Put<std::uint8_t>(o.renderer, 25, 1);
  Put<std::uint32_t>(o.renderer, 32, g_options.width);
  Put<std::uint32_t>(o.renderer, 36, g_options.height);
  Put<std::uint32_t>(o.renderer, 40, g_options.width);
  Put<std::uint32_t>(o.renderer, 44, g_options.height);

  PutPointer(o.camera, 0, g_cameraTable);
  BuildControllerPose();
  ApplyPose(g_controllerPose);
  Put<float>(o.camera, 168, static_cast<float>(g_options.width) / static_cast<float>(g_options.height));
  UpdatePerspectiveProjection(o.camera);
  Put<float>(o.viewSettings, 16, 500.0f);
  Put<std::uint8_t>(o.viewSettings, 164, 0);

  PutPointer(o.input, 28, o.inputObject);
  PutPointer(o.inputObject, 0, g_inputTable);
  Put<float>(o.factor, 52, 1.0f);

  if (g_options.loadLevel) {
    o.gameContext = NewObject(64);
    o.levelContext = NewObject(256);
    std::uint8_t* sceneOwner = NewObject(64);
    o.levelScene = NewObject(LevelSceneSize);
    o.sceneSettings = NewObject(128);
    std::uint8_t* settingsOwner = NewObject(1024);
    o.contextSettings = NewObject(128);
    o.levelObject = NewObject(128);
    g_sceneHolder = NewObject(32);
    o.sceneObject = NewObject(128);
    PutPointer(o.gameContext, 16, o.levelContext);
    PutPointer(o.levelContext, 184, sceneOwner);
    PutPointer(sceneOwner, 24, o.levelScene);
    PutPointer(o.levelScene, 0, g_levelSceneTable);
    PutPointer(o.levelScene, 35208, o.sceneSettings);
    PutPointer(o.levelContext, 164, settingsOwner);
    PutPointer(settingsOwner, 784, o.contextSettings);
    PutPointer(o.levelContext, 36, o.levelObject);
    PutPointer(o.levelObject, 8, NewString(g_options.levelPath));
    PutPointer(o.levelObject, 84, NewString(g_options.levelShortName));
    PutPointer(g_sceneHolder, 8, o.sceneObject);
    Put<float>(o.sceneObject, 104, -1.0f);
    Put<float>(o.sceneObject, 108, -1.0f);
    // The game's own settings before any override.
    Put<std::int32_t>(o.sceneSettings, 80, 1024);
    Put<float>(o.sceneSettings, 104, 150.0f);
    Put<std::uint32_t>(o.sceneSettings, 84, 1);
    Put<float>(o.contextSettings, 36, 1500.0f);
    Put<std::uint8_t>(o.contextSettings, 66, 0);
    Put<float>(o.distance, 20, 300.0f);
    Put<float>(o.distance, 24, 300.0f);
    SetRoot(fixed::GameContextRoot, o.gameContext);
  }
  SetRoot(fixed::CameraRoot, o.camera);
  SetRoot(fixed::DistanceRoot, o.distance);
  SetRoot(fixed::FactorRoot, o.factor);
  SetRoot(fixed::InputRoot, o.input);

  const std::uint8_t patchSite[4] = {0x8A, 0x44, 0x8A, 0x08};
  return PlaceFrameFunction(fixed::CameraUpdate, reinterpret_cast<const void*>(&CameraUpdateImpl)) &&
         PlaceExceptionFrameFunction(fixed::VisualEnvUpdate, reinterpret_cast<const void*>(&VisualEnvUpdateImpl)) &&
         PlaceFrameFunction(fixed::GetDebugDrawer, reinterpret_cast<const void*>(&GetDebugDrawerImpl)) &&
         PlaceFrameFunction(fixed::DebugDrawerRectangle, reinterpret_cast<const void*>(&DebugRectangleImpl)) &&
         PlaceFrameFunction(fixed::DebugDrawerLine, reinterpret_cast<const void*>(&DebugLineImpl)) &&
         PlaceFrameFunction(fixed::ViewUpdate, reinterpret_cast<const void*>(&ViewUpdateImpl)) &&
         PlaceBytes(fixed::FreeCameraPatchSite, patchSite, 4);
}

// ---- threads ----

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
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
  if (g_objects.window != nullptr) {
    ShowWindow(g_objects.window, SW_SHOWNORMAL);
    // The player's keys go to the foreground window, as in the game.
    SetForegroundWindow(g_objects.window);
    SetFocus(g_objects.window);
  }
  SetEvent(g_windowReady);
  if (g_objects.window == nullptr) return 1;
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}

ViewState GatherView() {
  std::uint8_t* camera = g_objects.camera;
  ViewState view = {};
  {
    std::lock_guard<Lock> lock(g_viewMutex);
    const float* pose = reinterpret_cast<const float*>(camera + 720);
    for (int i = 0; i < 3; ++i) {
      view.right[i] = pose[i];
      view.up[i] = pose[4 + i];
      view.back[i] = pose[8 + i];
      view.position[i] = pose[12 + i];
    }
  }
  const float width = static_cast<float>(g_options.width);
  const float height = static_cast<float>(g_options.height);
  const bool orthographic = Get<std::uint8_t>(g_objects.viewSettings, 164) != 0;
  const float orthoSize = Get<float>(g_objects.viewSettings, 16);
  view.orthoHeight = orthoSize;
  view.orthoWidth = orthoSize * width / height;
  view.screenWidth = width;
  view.screenHeight = height;
  view.orthographic = orthographic ? 1.0f : 0.0f;
  view.fog = g_fogSeen.load() != 0 ? 1.0f : 0.0f;
  const float yScale = 1.0f / std::tan(kPerspectiveFovY / 2.0f);
  view.tanHalfY = 1.0f / yScale;
  view.tanHalfX = view.tanHalfY * width / height;

  // Keep the camera members the picking reads consistent with this view.
  Put<std::uint32_t>(camera, 144, orthographic ? 1u : 0u);
  Put<float>(camera, 172, view.orthoWidth);
  Put<float>(camera, 176, view.orthoHeight);
  if (orthographic) {
    float projection[16] = {};
    projection[0] = 2.0f / view.orthoWidth;
    projection[5] = 2.0f / view.orthoHeight;
    projection[10] = -0.0001f;
    projection[15] = 1.0f;
    std::memcpy(camera + 784, projection, 64);
  }
  return view;
}

DWORD WINAPI RenderThread(LPVOID) {
  while (g_running.load()) {
    const ViewState view = GatherView();
    g_ground.Draw(g_objects.context, g_renderTarget, view, g_options.width, g_options.height);
    // Through the swap chain's table, as the game calls it: hooks see it.
    LARGE_INTEGER before, after;
    QueryPerformanceCounter(&before);
    g_objects.swapChain->Present(0, 0);
    QueryPerformanceCounter(&after);
    g_presentTicks[g_frames.load() % kPresentHistory] = after.QuadPart - before.QuadPart;
    ++g_frames;
    Sleep(10);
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
    g_fogSeen.store(Get<std::uint32_t>(g_objects.visualEnvironment, 692));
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
  if (g_frameCopyWanted.exchange(false)) CopyPresentedFrame();
  return g_swapChainPresent(swapChain, syncInterval, flags);
}

void InstallPresentRecorder() {
  void** table = *reinterpret_cast<void***>(g_objects.swapChain);
  DWORD old = 0;
  if (!VirtualProtect(&table[8], sizeof(void*), PAGE_EXECUTE_READWRITE, &old)) return;
  g_swapChainPresent = reinterpret_cast<PresentFunction>(table[8]);
  table[8] = reinterpret_cast<void*>(&RecordingPresent);
  VirtualProtect(&table[8], sizeof(void*), old, &old);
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
  if (FAILED(result) || !g_ground.Init(g_objects.device)) {
    std::fprintf(stderr, "sim: cannot set up rendering (0x%lX)\n", static_cast<unsigned long>(result));
    return false;
  }
  InstallPresentRecorder();
  Put<std::uint32_t>(g_objects.renderer, 216, reinterpret_cast<std::uintptr_t>(g_objects.device));
  Put<std::uint32_t>(g_objects.renderer, 220, reinterpret_cast<std::uintptr_t>(g_objects.context));
  Put<std::uint32_t>(g_objects.renderer, 244, reinterpret_cast<std::uintptr_t>(g_objects.swapChain));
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

extern "C" SIM_API std::uint64_t SimFrameCount() { return g_frames.load(); }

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

extern "C" SIM_API bool SimCopyPresentedFrame(std::uint8_t* pixels, unsigned size) {
  g_frameCopyReady.store(false);
  g_frameCopyWanted.store(true);
  const DWORD start = GetTickCount();
  while (!g_frameCopyReady.load()) {
    if (GetTickCount() - start > 5000) return false;
    Sleep(1);
  }
  if (g_frameCopy.size() != size) return false;
  std::memcpy(pixels, g_frameCopy.data(), size);
  return true;
}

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
