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
// Successive alike frames that end the millisecond wait under "Until still".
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
  // origin) and the pose the game had taken by then. True when this
  // Present's frame is the cell's tile.
  bool Ready(std::uint64_t present, double beganMilliseconds, std::uint32_t takenPose);
  bool PoseTaken() const { return m_first != 0; }
  // Whether the tile Ready gave was taken before "Settle ms" had passed,
  // because the frames were still.
  bool EndedStill() const { return m_endedStill; }
  // Under "Until still": whether Present `present`'s frame should be
  // compared with its neighbours. Only frames from F + "Settle frames" on
  // count, as earlier ones may still show the last cell (the render lag),
  // and those are alike too.
  bool WantsComparison(std::uint64_t present) const;
  // The comparison of frame `present` with frame `present` - 1, which
  // arrives some Presents later, in order. Three alike frames in a row, all
  // counted, end the millisecond wait; a frame that differs, or one not
  // compared, starts the count anew.
  void FrameCompared(std::uint64_t present, bool alikeToPrevious);
  // Presents from the first after the publication to this one, inclusive.
  std::uint64_t FramesSincePublished(std::uint64_t present) const { return present - m_publishedAt; }

 private:
  std::uint32_t m_pose = 0;
  std::uint64_t m_publishedAt = 0;
  SettleSettings m_settle;
  std::uint64_t m_first = 0;  // F: the first Present that began with the pose taken
  double m_firstBegan = 0.0;
  std::uint64_t m_lastCompared = 0;
  int m_alikeRun = 0;  // successive counted frames alike to the one before
  bool m_endedStill = false;
};
