/*
 * Decides which map folders stack into one image pyramid. IsNextLevel compares two geometries.
 * GroupPyramids gathers members into chains by request id, orders each chain by level, then cuts
 * each chain wherever IsNextLevel fails between neighbours. Last, it orders the pyramids by their
 * smallest member index.
 */
#include "capture/pyramid.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace vmap {

bool IsNextLevel(const MapGeometry& coarser, const MapGeometry& finer) {
  if (coarser.tileSide != finer.tileSide || finer.cells != 2 * coarser.cells) return false;
  // Relative tolerance: with a coarser cell size of 2.0, twice the finer cell size must lie within
  // 2e-6 of 2.0.
  if (std::fabs(finer.cellSize * 2.0 - coarser.cellSize) > 1e-6 * coarser.cellSize) return false;
  const WorldBounds a = coarser.Bounds();
  const WorldBounds b = finer.Bounds();
  // Half a finer cell: with finer cells of 1.0, each bound may differ by up to 0.5.
  const double slack = finer.cellSize / 2.0;
  return std::fabs(a.minX - b.minX) <= slack && std::fabs(a.maxX - b.maxX) <= slack &&
         std::fabs(a.minZ - b.minZ) <= slack && std::fabs(a.maxZ - b.maxZ) <= slack;
}

std::vector<Pyramid> GroupPyramids(const std::vector<PyramidMember>& members) {
  // First, candidate chains: one per request (in level order) and the
  // folders without run.txt in folder order.
  std::vector<std::vector<int>> chains;
  std::vector<std::string> chainRequest;
  std::map<std::string, std::size_t> requestChain;
  std::vector<int> loose;
  for (int i = 0; i < static_cast<int>(members.size()); ++i) {
    const std::string& request = members[i].request;
    if (request.empty()) {
      loose.push_back(i);
      continue;
    }
    // A request seen before returns its existing chain index, so chains keep the order of each
    // request's first folder.
    const auto [found, added] = requestChain.emplace(request, chains.size());
    if (added) {
      chains.emplace_back();
      chainRequest.push_back(request);
    }
    chains[found->second].push_back(i);
  }
  for (std::vector<int>& chain : chains) {
    // A stable sort keeps folder order among members that share a level.
    std::stable_sort(chain.begin(), chain.end(),
                     [&](int a, int b) { return members[a].requestLevel < members[b].requestLevel; });
  }

  std::vector<Pyramid> pyramids;
  const auto split = [&](const std::vector<int>& chain, const std::string& request) {
    for (int index : chain) {
      // Matching the last pyramid's request keeps one request's levels, and the loose folders,
      // from joining a pyramid of another request.
      if (!pyramids.empty() && pyramids.back().request == request && !pyramids.back().members.empty() &&
          IsNextLevel(members[pyramids.back().members.back()].geometry, members[index].geometry)) {
        pyramids.back().members.push_back(index);
      } else {
        pyramids.push_back({{index}, request});
      }
    }
  };
  // A pyramid only grows with members of its own request (or, for the
  // empty request, with other folders without run.txt).
  for (std::size_t i = 0; i < chains.size(); ++i) split(chains[i], chainRequest[i]);
  split(loose, "");
  // A chain is in level order rather than folder order, so a pyramid's first member need not be
  // its smallest index; hence min_element.
  std::stable_sort(pyramids.begin(), pyramids.end(), [](const Pyramid& a, const Pyramid& b) {
    return *std::min_element(a.members.begin(), a.members.end()) <
           *std::min_element(b.members.begin(), b.members.end());
  });
  return pyramids;
}

}  // namespace vmap
