#include "camera/camera_manager.h"

#include <atomic>
#include <cstring>

#include "base/log.h"
#include "base/platform.h"
#include "game/build_check.h"
#include "game/game_build.h"
#include "math/matrix.h"
#include "math/scalar.h"

namespace {

// Virtual-key codes of the movement keys.
constexpr int kKeyW = 'W';
constexpr int kKeyS = 'S';
constexpr int kKeyA = 'A';
constexpr int kKeyD = 'D';

constexpr double kStepPerSpeed = 0.001;

// p + sign * axis * 0.001 * speed, formed in double and stored as float.
void Step(float* position, const float* axis, double sign, float speed) {
  for (int i = 0; i < 3; ++i) {
    const double step = static_cast<double>(axis[i]) * kStepPerSpeed * static_cast<double>(speed);
    position[i] = static_cast<float>(static_cast<double>(position[i]) + sign * step);
  }
}

}  // namespace

CameraManager::CameraManager() {
  m_camera.speed = kDefaultCameraSpeed;
  m_wantedSpeed.store(kDefaultCameraSpeed, std::memory_order_release);
  LogInfo("Initializing Camera Manager");

  const game::Address camera = game::Camera();
  float gameMatrix[4][4] = {};
  if (camera != 0) {
    std::memcpy(gameMatrix, game::ToPointer(game::CameraMatrix(camera)), sizeof gameMatrix);
    m_camera.position = {gameMatrix[3][0], gameMatrix[3][1] + 10.0f, gameMatrix[3][2]};
  } else {
    LogWarning("No game camera: the free camera starts at the world origin");
    m_camera.position = {0.0f, 0.0f, 0.0f};
  }

  m_camera.yaw = math::Radians(180.0f);
  m_camera.roll = 0.0f;
  m_camera.pitch = math::Radians(-90.0f);

  const math::Matrix rotation = math::RotationRollPitchYaw(m_camera.pitch, m_camera.yaw, m_camera.roll);
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) m_camera.transform[row][column] = rotation.m[row][column];
  }
  // The game takes the position row with w = 0 and expects it so.
  m_camera.transform[3][0] = m_camera.position.x;
  m_camera.transform[3][1] = m_camera.position.y;
  m_camera.transform[3][2] = m_camera.position.z;
  m_camera.transform[3][3] = 0.0f;

  m_enabled.store(false, std::memory_order_release);
  PublishPose();
  PublishViewSize();
  LogInfo("Camera Manager initialized");
}

void CameraManager::ToggleFreeCamera() {
  // Check everything first, so the patch, the flag and the projection never
  // get out of step with each other.
  if (game::Camera() == 0) {
    LogWarning("No game camera: the free camera stays %s", IsEnabled() ? "on" : "off");
    return;
  }
  const game::Address viewSettings = game::ViewSettings();
  if (viewSettings == 0) {
    LogWarning("No view settings: the free camera stays %s", IsEnabled() ? "on" : "off");
    return;
  }

  const bool enabled = !IsEnabled();
  // The four bytes about to be replaced must be the ones expected there:
  // anything else is not our build's code, and stays as it is.
  if (!game::PatchSiteHolds(enabled ? game::value::kFreeCameraOffBytes : game::value::kFreeCameraOnBytes)) return;
  m_enabled.store(enabled, std::memory_order_release);
  // A failed write is not fatal: the view settings still switch.
  const Result patched =
      WriteProtectedBytes(game::address::FreeCameraPatchSite,
                          enabled ? game::value::kFreeCameraOnBytes : game::value::kFreeCameraOffBytes, 4);
  if (!patched.Ok()) LogWarning("The game's camera code is not switched; the view is: %s", patched.Text().c_str());

  game::SetViewOrthographic(viewSettings, !game::ViewOrthographic(viewSettings));
  SetViewSize(game::value::kFreeCameraOrthoSize);
}

void CameraManager::RequestViewSize(float size) {
  m_wantedViewSize.store(size, std::memory_order_relaxed);
  m_viewSizeRequests.fetch_add(1, std::memory_order_release);
}

bool CameraManager::ShownViewSize(float* size) const {
  const std::uint32_t asked = m_viewSizeRequests.load(std::memory_order_acquire);
  if (asked != m_viewSizePublished.load(std::memory_order_acquire)) {
    *size = m_wantedViewSize.load(std::memory_order_relaxed);
    return true;
  }
  *size = m_viewSize.load(std::memory_order_acquire);
  return m_viewSizeKnown.load(std::memory_order_acquire);
}

void CameraManager::SetViewSize(float size) {
  game::SetViewOrthoSize(size);
  PublishViewSize();
}

void CameraManager::PublishViewSize() {
  float size = 0.0f;
  const bool known = game::ViewOrthoSize(&size);
  m_viewSize.store(size, std::memory_order_release);
  m_viewSizeKnown.store(known, std::memory_order_release);
  m_viewSizePublished.store(m_viewSizeApplied, std::memory_order_release);
}

void CameraManager::RequestHeight(float height) {
  m_wantedHeight.store(height, std::memory_order_relaxed);
  m_heightRequests.fetch_add(1, std::memory_order_release);
}

float CameraManager::ShownHeight() const {
  const std::uint32_t asked = m_heightRequests.load(std::memory_order_acquire);
  if (asked != m_heightPublished.load(std::memory_order_acquire)) return m_wantedHeight.load(std::memory_order_relaxed);
  // Row 3, column 1 of the published pose.
  return m_published[13].load(std::memory_order_acquire);
}

void CameraManager::ApplyWantedValues() {
  m_camera.speed = WantedSpeed();
  const std::uint32_t sizeAsked = m_viewSizeRequests.load(std::memory_order_acquire);
  if (sizeAsked != m_viewSizeApplied) {
    m_viewSizeApplied = sizeAsked;
    SetViewSize(m_wantedViewSize.load(std::memory_order_relaxed));
  }
  const std::uint32_t asked = m_heightRequests.load(std::memory_order_acquire);
  if (asked == m_heightApplied) return;
  m_heightApplied = asked;
  m_camera.transform[3][1] = m_wantedHeight.load(std::memory_order_relaxed);
}

void CameraManager::UpdateMovement() {
  ApplyWantedValues();
  MoveWithKeys();
  // Whatever moved the pose (these keys, the panel's height) reaches the game.
  PublishPose();
  m_heightPublished.store(m_heightApplied, std::memory_order_release);
  // The game may change its view's size too: the panel sees it fresh.
  PublishViewSize();
}

void CameraManager::MoveWithKeys() {
  const game::Address renderer = game::Renderer();
  if (renderer == 0) {
    if (!m_rendererMissingReported) LogWarning("No renderer: the free camera does not move");
    m_rendererMissingReported = true;
    return;
  }
  m_rendererMissingReported = false;
  if (!game::InputActive(renderer)) return;
  if (!IsEnabled()) return;

  float* position = m_camera.transform[3];
  const float speed = m_camera.speed;
  if (m_keys.Down(kKeyW)) Step(position, m_camera.transform[1], 1.0, speed);
  if (m_keys.Down(kKeyS)) Step(position, m_camera.transform[1], -1.0, speed);
  if (m_keys.Down(kKeyA)) Step(position, m_camera.transform[0], -1.0, speed);
  if (m_keys.Down(kKeyD)) Step(position, m_camera.transform[0], 1.0, speed);
}

std::uint32_t CameraManager::PublishPose() {
  // Only the worker publishes, so the sequence it reads is its own.
  const std::uint32_t sequence = m_sequence.load(std::memory_order_relaxed);
  m_sequence.store(sequence + 1, std::memory_order_relaxed);
  // Each float is stored with release, so a reader that sees a new float
  // also sees the odd number stored before it.
  const float* pose = &m_camera.transform[0][0];
  for (int i = 0; i < 16; ++i) m_published[i].store(pose[i], std::memory_order_release);
  m_sequence.store(sequence + 2, std::memory_order_release);
  return (sequence + 2) / 2;
}

void CameraManager::WriteTransform(float* destination) {
  if (destination == nullptr || !IsEnabled()) return;
  float pose[16];
  std::uint32_t before = 0;
  for (;;) {
    before = m_sequence.load(std::memory_order_acquire);
    if (before % 2 != 0) continue;  // a publication in progress
    // Acquire loads: the sequence is looked at again only after them, and
    // a float of a newer pose brings its odd number with it.
    for (int i = 0; i < 16; ++i) pose[i] = m_published[i].load(std::memory_order_acquire);
    if (m_sequence.load(std::memory_order_relaxed) == before) break;
  }
  std::memcpy(destination, pose, sizeof pose);
  // Only this thread records, and the numbers it reads only rise.
  m_takenPose.store(before / 2, std::memory_order_release);
}

Result CameraManager::WriteProtectedBytes(game::Address destination, const void* source, std::uint32_t count) {
  std::uint32_t previous = 0;
  const Result opened = g_platform.protectMemory(destination, count, kPageExecuteReadWrite, &previous);
  if (!opened.Ok()) return opened;

  if (count == 4 && destination % 4 == 0) {
    std::uint32_t value;
    std::memcpy(&value, source, 4);
    std::atomic_ref<std::uint32_t>(*static_cast<std::uint32_t*>(game::ToPointer(destination)))
        .store(value, std::memory_order_release);
  } else {
    std::memcpy(game::ToPointer(destination), source, count);
  }

  std::uint32_t unused = 0;
  return g_platform.protectMemory(destination, count, previous, &unused);
}
