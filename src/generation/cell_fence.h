#pragma once
// When a frame may become a cell's tile: only once a frame proves the game
// shows the cell's view, and the frames after it have settled.
//
// F is the first Present that began after the game took the pose. The
// worker gives each pose with the camera's move, in whole pixels, from the
// last view proven (PoseProof). A frame from F on proves the pose when its
// sampled rows show that view moved by exactly that many pixels and no
// longer show it unmoved (view_shift.h): C, the proven frame; the render
// lag measured is C - F. A frame that still shows the last view unmoved is
// the old view, whatever the lag; one that shows neither proves nothing.
// The tile is the first Present at least "Settle frames" after C and past
// "Settle ms" after C. A frame after C that is another view than C's (a
// quarter of its pixels differ) drops the proof: the scene moved on its
// own; one that differs less shows where things move in the view (water,
// a HUD), and those places are left out from then on, as they are from the
// frames of a view that stands before the next pose is taken. A pose the game has not been seen to show within
// kProofFrames and kProofMilliseconds from F is not proven: on a first try
// the fence ends it without a tile (kNotProven), on the last try it takes
// the tile and says it is not proven.
//
// Poses that take no tile: an approach (a pose between two cells whose
// views share too little to be told apart: it is proven as a cell is and
// ends at once), and an anchor, where a level starts or the chain of proven
// views broke: nothing to register against, so it waits until its view
// has appeared (a change from the frames before F) and stood still for
// kStillFrames frames, or the bound; its view is then what the next pose is
// proven against, and that proof proves both. Render thread only.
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
// A frame no longer shows the last view when at least this share of the
// pixels compared differs from it unmoved.
constexpr float kOldViewGoneShare = 0.25f;
// Pixels a proof needs to compare at least.
constexpr std::size_t kProofPixels = 256;
// How long the game may take to show a pose: more than any renderer keeps
// frames in flight (a game may lag 30 frames), in frames and in time.
constexpr std::uint64_t kProofFrames = 40;
constexpr double kProofMilliseconds = 1000.0;

// Frozen with the request, like its other settings.
struct SettleSettings {
  int frames = kDefaultSettleFrames;
  int milliseconds = kDefaultSettleMilliseconds;
  bool untilStill = false;
  // Whether poses are proven; off, the view is taken to show at F (for
  // developers: the control the proof is measured against; never written
  // to run.txt).
  bool measureLag = true;
};

// The values brought into their ranges.
SettleSettings ClampSettle(SettleSettings settle);

enum class PoseKind : int {
  kCell,      // its frame becomes a tile
  kApproach,  // between two cells: proven, no tile
  kAnchor,    // nothing proven to start from: waits for its view to stand, no tile
  // The camera left where it is, shown at the first Present that takes it:
  // a run's first frame sampled before its anchor, which tells the anchor's
  // view from the one before.
  kLook,
};

// What the worker gives with each pose.
struct PoseProof {
  PoseKind kind = PoseKind::kCell;
  // The camera's move from the last view proven (or the anchor's), in
  // pixels: the new frame's pixel (x, y) shows what that view showed at
  // (x + dx, y + dy). Not used by an anchor.
  int dx = 0;
  int dy = 0;
  // A cell: taken, not proven, when its bound passes.
  bool lastTry = false;
  // An anchor: waits out the whole bound (a second try, after a view that
  // stood still too early proved nothing).
  bool wholeBound = false;
};

enum class FenceStep {
  kWait,       // not this Present
  kTile,       // this Present's frame is the cell's tile
  kShown,      // an approach or anchor: its view shows (or, an anchor, the bound passed)
  kNotProven,  // the bound passed with nothing proven: end the pose without a tile
};

class CellFence {
 public:
  // A request starts sampling at Present `present`: no view is known.
  void BeginRun(std::uint64_t present);
  // A new pose: its number, the Present count when it was published, how
  // it settles and what proves it.
  void Arm(std::uint32_t pose, std::uint64_t publishedAt, const SettleSettings& settle, const PoseProof& proof);
  // One Present: its number, when it began (milliseconds, any steady
  // origin), the pose the game had taken by then, and whether a tile could
  // be copied now (no room: a tile due waits, the fence unchanged, for a
  // later Present with room).
  FenceStep Ready(std::uint64_t present, double beganMilliseconds, std::uint32_t takenPose, bool roomForTile = true);
  // The rows to sample of this Present's frame, `frameHeight` high.
  std::vector<std::uint32_t> RowsToSample(std::uint32_t frameHeight) const;
  // The rows of a sampled frame, in the order of the Presents (null: the
  // sample was lost).
  void FrameArrived(std::uint64_t present, const FrameLines* lines);

  bool PoseTaken() const { return m_first != 0; }
  // Whether the pose's view was proven, and C - F when it was.
  bool Proven() const { return m_proven != 0; }
  std::uint64_t MeasuredLag() const { return m_proven != 0 ? m_proven - m_first : 0; }
  // The largest render lag measured this session; never lowered.
  std::uint64_t LargestLag() const { return m_largestLag; }
  // Whether the tile Ready gave was taken before "Settle ms" had passed,
  // because the frames were still.
  bool EndedStill() const { return m_endedStill; }
  // Presents from the first after the publication to this one, inclusive.
  std::uint64_t FramesSincePublished(std::uint64_t present) const { return present - m_publishedAt; }

 private:
  bool BoundPassed(std::uint64_t present, double beganMilliseconds) const;
  void FrameOfThisPose(std::uint64_t present, const FrameLines& lines);
  void AnchorFrame(std::uint64_t present, const FrameLines& lines);
  // The view proven (or anchored) is now `lines`, of Present `present`.
  void TakeAsView(std::uint64_t present, const FrameLines& lines);
  void SeenAgain(const FrameLines& lines);

  // The pose.
  bool m_armed = false;
  std::uint32_t m_pose = 0;
  std::uint64_t m_publishedAt = 0;
  SettleSettings m_settle;
  PoseProof m_proof;
  std::uint64_t m_first = 0;  // F
  double m_firstBegan = 0.0;
  std::uint64_t m_proven = 0;  // C; 0 until proven
  double m_provenBegan = 0.0;
  std::uint64_t m_tile = 0;  // the Present Ready gave; 0 until then
  bool m_ended = false;      // Ready gave its last step
  int m_alikeRun = 0;        // successive frames from C on alike to the one before
  bool m_endedStill = false;
  // The frames from C on: C's rows and the pixels seen moving since; the
  // last frame, for stillness.
  FrameLines m_provenLines;
  std::vector<std::uint8_t> m_provenMoving;
  std::uint64_t m_lastPresent = 0;
  FrameLines m_last;
  // An anchor: whether its view changed from the frame before F, and
  // whether it stood.
  bool m_anchorChanged = false;
  bool m_anchorShown = false;
  bool m_hasBefore = false;
  FrameLines m_before;
  // The session.
  std::uint64_t m_largestLag = 0;
  // The view the next pose is proven against: the latest frame that showed
  // it, and the pixels seen moving while it stood.
  bool m_hasView = false;
  std::uint64_t m_viewPresent = 0;
  FrameLines m_view;
  std::vector<std::uint8_t> m_moving;
  // When each recent Present began, for the settle time from C.
  static constexpr std::size_t kBeganKept = 128;
  double m_began[kBeganKept] = {};
};
