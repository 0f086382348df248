#pragma once
// When a frame may become a cell's tile: only once the game shows the cell's
// view and the frames after it have settled.
//
// F is the first Present that began after the game took the cell's pose. A
// game shows a pose some Presents after it took it (its render lag), so the
// fence watches the frames' sampled lines: the first frame from F on that
// differs from the view before F well beyond the frames' own noise is C,
// the first changed frame, and the render lag measured is C - F. The tile
// is the first Present at least "Settle frames" after C and past "Settle ms"
// after F. When no change shows (two cells alike, or detail only between the
// sampled lines) the fence waits the largest lag measured this session (or,
// none measured yet, kLagAssumedUnmeasured) and the settle frames twice over
// instead. Render thread only.
#include <cstdint>
#include <vector>

#include "readback/frame_probe.h"

constexpr int kDefaultSettleFrames = 3;
constexpr int kMinSettleFrames = 1;
constexpr int kMaxSettleFrames = 600;
constexpr int kDefaultSettleMilliseconds = 1000;
constexpr int kMaxSettleMilliseconds = 60000;
// Successive alike frames that end the millisecond wait under "Until still".
constexpr int kStillFrames = 3;
// A frame shows a new view when this share of the sampled pixels more than
// the frames' own noise differs from the view before.
constexpr float kChangeMargin = 0.25f;
// Frames of one view never differ in more than this share of their pixels.
constexpr float kMaxNoiseShare = 0.5f;

// Before any lag was measured in this session, a cell whose view shows no
// change waits as if the game were this many Presents late: more than any
// engine keeps frames in flight.
constexpr std::uint64_t kLagAssumedUnmeasured = 8;

// Frozen with the request, like its other settings.
struct SettleSettings {
  int frames = kDefaultSettleFrames;
  int milliseconds = kDefaultSettleMilliseconds;
  bool untilStill = false;
  // Whether the render lag is measured; off, the view is taken to change at
  // F (for developers comparing the two; never written to run.txt).
  bool measureLag = true;
};

// The values brought into their ranges.
SettleSettings ClampSettle(SettleSettings settle);

class CellFence {
 public:
  // A request starts sampling at Present `present`: the view before it is
  // not known.
  void BeginRun(std::uint64_t present);
  // A new cell: its pose number, and the Present count when the pose was
  // published.
  void Arm(std::uint32_t pose, std::uint64_t publishedAt, const SettleSettings& settle);
  // One Present: its number, when it began (milliseconds, any steady
  // origin) and the pose the game had taken by then. True when this
  // Present's frame is the cell's tile.
  bool Ready(std::uint64_t present, double beganMilliseconds, std::uint32_t takenPose);
  // Present `present`'s frame was sampled; its lines arrive later.
  void Sampled(std::uint64_t present);
  // The lines of a sampled frame, in the order of the Presents (null: the
  // sample was lost). Any frame while the run goes on, not only a pending
  // cell's: the frames before a cell's pose is taken show the view it
  // changes from.
  void FrameArrived(std::uint64_t present, const FrameLines* lines);

  bool PoseTaken() const { return m_first != 0; }
  // Whether the tile Ready gave was taken before "Settle ms" had passed,
  // because the frames were still.
  bool EndedStill() const { return m_endedStill; }
  // Whether the cell's new view was seen, and C - F when it was.
  bool ChangeSeen() const { return m_changed != 0; }
  std::uint64_t MeasuredLag() const { return m_changed != 0 ? m_changed - m_first : 0; }
  // The largest render lag measured this session; never lowered.
  std::uint64_t LargestLag() const { return m_largestLag; }
  // Presents from the first after the publication to this one, inclusive.
  std::uint64_t FramesSincePublished(std::uint64_t present) const { return present - m_publishedAt; }

 private:
  struct Sample {
    std::uint64_t present = 0;  // 0: none
    FrameLines lines;
  };
  // The share of pixels that differed between frame `from` and the next.
  struct NoisePair {
    std::uint64_t from = 0;
    float share = 0.0f;
  };
  bool Resolved(std::uint64_t through) const;
  void FrameOfThisCell(std::uint64_t present, const FrameLines& lines);
  void FrameBeforeThePose(std::uint64_t present, const FrameLines& lines);
  // The difference of `lines` from the frame before it (m_previous), kept.
  void NoteNoise(const FrameLines& lines);

  // The cell.
  bool m_armed = false;
  std::uint32_t m_pose = 0;
  std::uint64_t m_publishedAt = 0;
  SettleSettings m_settle;
  std::uint64_t m_first = 0;  // F
  double m_firstBegan = 0.0;
  std::uint64_t m_changed = 0;  // C; 0 until seen
  std::uint64_t m_tile = 0;     // the Present Ready gave; 0 until then
  bool m_referenceTaken = false;
  bool m_hasReference = false;
  FrameLines m_reference;     // the view before F
  float m_threshold = 1.0f;   // share of pixels that marks a change
  float m_cellNoise = -1.0f;  // between frames before F; -1: none measured
  int m_alikeRun = 0;         // successive frames from C on alike to the one before
  bool m_endedStill = false;
  // The session.
  std::uint64_t m_largestLag = 0;
  bool m_lagMeasured = false;
  float m_noise = 0.0f;  // the last noise measured
  // Samples from this Present on show the view the next cell changes from
  // (the last cell's, from its C or its tile).
  std::uint64_t m_viewFrom = 0;
  std::uint64_t m_noiseFrom = 0;
  Sample m_view;                         // the latest of them
  Sample m_previous;                     // the latest sample of any frame
  std::vector<NoisePair> m_noisePairs;   // between frames that show one view, oldest first
  std::vector<std::uint64_t> m_pending;  // sampled, not arrived, oldest first
};
