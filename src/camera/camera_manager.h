#pragma once
// The free camera: one top-down pose that replaces the game's camera pose
// while it is switched on, with the game's view switched to orthographic.
#include <atomic>
#include <cstdint>

#include "base/focused_keys.h"
#include "base/game_memory.h"
#include "camera/camera_state.h"

constexpr float kDefaultCameraSpeed = 100.0f;

class CameraManager {
 public:
  // Builds the start pose from the game camera. Without a game camera the pose
  // starts at the world origin.
  CameraManager();
  CameraManager(const CameraManager&) = delete;
  CameraManager& operator=(const CameraManager&) = delete;

  CameraState& GetCamera() { return m_camera; }
  bool IsEnabled() const { return m_enabled.load(std::memory_order_acquire); }

  // Switches the free camera, the patch site and the game's projection. Does
  // nothing without the game camera or its view settings.
  void ToggleFreeCamera();
  // Applies the held W/S/A/D keys once.
  void UpdateMovement();
  // Copies the pose over the game's camera matrix while the free camera is on.
  void WriteTransform(float* destination) const;

  // Copies bytes into memory that forbids writing, such as game code. A
  // 4-byte copy to a 4-aligned address is one store, so a thread running the
  // code sees the old or the new instruction, never a mix. False when the
  // protection could not be changed (nothing written) or restored.
  static bool WriteProtectedBytes(game::Address destination, const void* source, std::uint32_t count);

 private:
  // Read by the game's camera thread while the worker toggles it.
  std::atomic<bool> m_enabled{false};
  CameraState m_camera{};
  // One warning per stretch of frames without a renderer, not one per tick.
  bool m_rendererMissingReported = false;
  // W/A/S/D count only while the game has the focus (worker thread only).
  FocusedKeys m_keys;
};
