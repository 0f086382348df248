#pragma once
// The free camera: one top-down pose that replaces the game's camera pose
// while it is switched on, with the game's view switched to orthographic.
#include <atomic>
#include <cstdint>

#include "base/focused_keys.h"
#include "base/game_memory.h"
#include "base/result.h"
#include "camera/camera_state.h"

constexpr float kDefaultCameraSpeed = 100.0f;

class CameraManager {
 public:
  // Builds the start pose from the game camera. Without a game camera the pose
  // starts at the world origin.
  CameraManager();
  CameraManager(const CameraManager&) = delete;
  CameraManager& operator=(const CameraManager&) = delete;

  // Worker only: the pose and speed it moves and publishes. Every other
  // thread sees the pose through PublishPose and edits through the wanted
  // values below.
  CameraState& GetCamera() { return m_camera; }
  bool IsEnabled() const { return m_enabled.load(std::memory_order_acquire); }

  // Panel (render thread): the speed W/A/S/D move at, and a height to fly
  // at. Both are wanted values: the worker takes them (ApplyWantedValues)
  // before it next moves the pose, so the pose keeps one writer.
  void SetWantedSpeed(float speed) { m_wantedSpeed.store(speed, std::memory_order_release); }
  float WantedSpeed() const { return m_wantedSpeed.load(std::memory_order_acquire); }
  void RequestHeight(float height);
  // The height the panel shows: the one asked for until the worker has
  // published it, then the published pose's.
  float ShownHeight() const;
  // Worker: takes the wanted speed and a height asked for since the last
  // call into the pose (not yet published), and writes a view size asked
  // for into the game.
  void ApplyWantedValues();

  // The game's orthographic view size has one writer, the worker: the panel
  // (render thread) asks for a size, and shows the size the worker last
  // published; it never reaches the game's view itself.
  // Panel: a size for the worker to write into the game's view.
  void RequestViewSize(float size);
  // Panel: the size asked for until the worker has written it, then the one
  // it last read from the game; false while the game had no view settings.
  bool ShownViewSize(float* size) const;
  // Worker: writes the size into the game's view (nothing without view
  // settings) and publishes what the view then holds.
  void SetViewSize(float size);
  // Worker: publishes the game's view size as it stands.
  void PublishViewSize();

  // Switches the free camera, the patch site and the game's projection. Does
  // nothing without the game camera or its view settings.
  void ToggleFreeCamera();
  // Applies the wanted values and the held W/S/A/D keys once and publishes
  // the pose.
  void UpdateMovement();
  // Worker: publishes the pose as it stands in GetCamera().transform, so
  // the game's camera thread takes it whole; returns its sequence number
  // (rising, never 0).
  std::uint32_t PublishPose();
  // Copies the last published pose over the game's camera matrix while the
  // free camera is on, and then records its number as taken.
  void WriteTransform(float* destination);
  // The number of the newest pose the game's matrix received (0: none yet).
  std::uint32_t TakenPose() const { return m_takenPose.load(std::memory_order_acquire); }

  // Copies bytes into memory that forbids writing, such as game code. A
  // 4-byte copy to a 4-aligned address is one store, so a thread running the
  // code sees the old or the new instruction, never a mix. A failure when
  // the protection could not be changed (nothing written) or restored.
  static Result WriteProtectedBytes(game::Address destination, const void* source, std::uint32_t count);

 private:
  void MoveWithKeys();

  // Read by the game's camera thread while the worker toggles it.
  std::atomic<bool> m_enabled{false};
  CameraState m_camera{};
  // The published pose behind a sequence lock: odd while the worker writes,
  // twice the pose number when it is whole. The floats are atomics so the
  // camera thread's read during a write is a retry, not a torn value.
  std::atomic<std::uint32_t> m_sequence{0};
  std::atomic<float> m_published[16];
  std::atomic<std::uint32_t> m_takenPose{0};
  // The panel's wanted values. A height is asked for by storing it and then
  // counting the request (release); the worker applies the newest height
  // when the count has moved, and publishes the count it has applied.
  std::atomic<float> m_wantedSpeed{0.0f};
  std::atomic<float> m_wantedHeight{0.0f};
  std::atomic<std::uint32_t> m_heightRequests{0};
  std::atomic<std::uint32_t> m_heightPublished{0};
  std::uint32_t m_heightApplied = 0;  // worker only
  // The view size, asked for as the height is; the worker publishes the
  // size read from the game after the request count it has written.
  std::atomic<float> m_wantedViewSize{0.0f};
  std::atomic<std::uint32_t> m_viewSizeRequests{0};
  std::atomic<std::uint32_t> m_viewSizePublished{0};
  std::uint32_t m_viewSizeApplied = 0;  // worker only
  std::atomic<float> m_viewSize{0.0f};
  std::atomic<bool> m_viewSizeKnown{false};
  // One warning per stretch of frames without a renderer, not one per tick.
  bool m_rendererMissingReported = false;
  // W/A/S/D count only while the game has the focus (worker thread only).
  FocusedKeys m_keys;
};
