#pragma once
// When a frame may become a cell's tile: only once the game has taken the
// cell's pose and the frames after it have settled, counted in Presents
// (for the game's render lag) and in milliseconds (for detail that streams
// in), both from the first Present that began after the pose was taken.
#include <cstdint>

constexpr int kDefaultSettleFrames = 3;
constexpr int kMinSettleFrames = 1;
constexpr int kMaxSettleFrames = 600;
constexpr int kDefaultSettleMilliseconds = 1000;
constexpr int kMaxSettleMilliseconds = 60000;
// Successive equal frames that end the millisecond wait under "Until still".
constexpr int kStillFrames = 3;

// Frozen with the request, like its other settings.
struct SettleSettings {
  int frames = kDefaultSettleFrames;
  int milliseconds = kDefaultSettleMilliseconds;
  bool untilStill = false;
};

// The values brought into their ranges.
SettleSettings ClampSettle(SettleSettings settle);

// One cell's count of Presents, on the render thread.
class CellFence {
 public:
  // A new cell: its pose number, and the Present count when the pose was
  // published.
  void Arm(std::uint32_t pose, std::uint64_t publishedAt, const SettleSettings& settle);
  // One Present: its number, when it began (milliseconds, any steady
  // origin), the pose the game had taken by then, and whether its frame
  // equals the one before (only asked for under "Until still"). True when
  // this Present's frame is the cell's tile.
  bool Ready(std::uint64_t present, double beganMilliseconds, std::uint32_t takenPose, bool sameAsBefore);
  bool PoseTaken() const { return m_first != 0; }
  // Presents from the first after the publication to this one, inclusive.
  std::uint64_t FramesSincePublished(std::uint64_t present) const { return present - m_publishedAt; }

 private:
  std::uint32_t m_pose = 0;
  std::uint64_t m_publishedAt = 0;
  SettleSettings m_settle;
  std::uint64_t m_first = 0;  // F: the first Present that began with the pose taken
  double m_firstBegan = 0.0;
  int m_equalRun = 0;  // successive frames since F equal to the one before
};
