#pragma once
// Which map folders are levels of detail of one capture, so the web map can
// show them as one image pyramid: each level the next zoom.
#include <string>
#include <vector>

#include "capture/geometry.h"

namespace vmap {

struct PyramidMember {
  std::string name;
  MapGeometry geometry;
  std::string request;  // run.txt's request id, empty without run.txt
  int requestLevel = -1;
};

struct Pyramid {
  std::vector<int> members;  // indices into the input, coarsest first
  std::string request;       // when grouped by run.txt
};

// Whether `finer` can be the level after `coarser`: the same tile side, half
// the cell size, and the same area within half of the finer cell.
bool IsNextLevel(const MapGeometry& coarser, const MapGeometry& finer);

// Groups members (given in folder order): the levels of one request by
// run.txt's request id, in level order; without run.txt, runs of folders in
// order whose each is the next level of the one before. A request's levels
// that do not halve cleanly split into pyramids of their own. Every member
// lands in exactly one pyramid; pyramids come in the order of their first
// member.
std::vector<Pyramid> GroupPyramids(const std::vector<PyramidMember>& members);

}  // namespace vmap
