#pragma once
// The worker's own record of the request it runs, and of the session's
// render lag: what one level leaves for the next. Worker thread only; no
// other thread sees it.
#include <cstdint>
#include <string>

struct RequestRun {
  // The id every level of the request writes into its run.txt.
  std::uint64_t requestId = 0;
  // The tile side of the request: the back buffer's height when its first
  // level began (or its run.txt's on a resume); 0 until then.
  std::uint32_t tileSide = 0;
  // A map folder the next level takes instead of a new one (a level cut
  // short before its run.txt landed left it holding nothing but
  // leftovers); empty: none.
  std::string folderToReuse;
  // Whether the request has said that the game shows new views late.
  bool lateViewTold = false;
  // The largest render lag the capture has measured this session, as the
  // cells' outcomes brought it; lagMeasured is false before any was.
  bool lagMeasured = false;
  std::uint64_t largestLagSeen = 0;

  // A new request: its own values cleared, the session's lag kept.
  void BeginRequest(std::uint64_t id) {
    requestId = id;
    tileSide = 0;
    folderToReuse.clear();
    lateViewTold = false;
  }
  std::string TakeFolderToReuse() {
    std::string folder;
    folder.swap(folderToReuse);
    return folder;
  }
  // True only the first time in this request.
  bool FirstLateView() {
    const bool first = !lateViewTold;
    lateViewTold = true;
    return first;
  }
  void NoteLagSeen(std::uint64_t lag) {
    lagMeasured = true;
    if (lag > largestLagSeen) largestLagSeen = lag;
  }
};
