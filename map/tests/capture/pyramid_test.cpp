/*
 * Checks how GroupPyramids puts map levels into pyramids. Each member pairs a folder name with its
 * grid geometry, plus an optional run.txt request and level index. Names turns the groups' member
 * indices back into folder names, so every case compares plain lists. The cases cover joining by
 * area, cell size and tile side, folder order, and requests.
 */
#include "capture/pyramid.h"

#include <gtest/gtest.h>

namespace vmap {
namespace {

// Builds a member with no request (empty) and no level (-1) by default, on 600-px tiles unless
// told otherwise.
PyramidMember Level(const char* name, int cells, double cellSize, double firstX, double firstZ,
                    std::string request = "", int level = -1, int side = 600) {
  return {name, MapGeometry{cells, side, cellSize, firstX, firstZ}, request, level};
}

// Levels of one 900-unit square at -1050..-150 x -625..275.
PyramidMember Coarse(const char* name, std::string request = "", int level = -1) {
  // The three levels share one square: each first centre sits half a cell inside -1050. That gives
  // -900 - 150, -975 - 75 and -1012.5 - 37.5, with the cell size halving from 300 to 150 to 75.
  return Level(name, 3, 300, -900, -475, request, level);
}
PyramidMember Fine(const char* name, std::string request = "", int level = -1) {
  return Level(name, 6, 150, -975, -550, request, level);
}
PyramidMember Finer(const char* name, std::string request = "", int level = -1) {
  return Level(name, 12, 75, -1012.5, -587.5, request, level);
}

// Maps each pyramid's member indices back to folder names, in the order the pyramid holds them.
std::vector<std::vector<std::string>> Names(const std::vector<PyramidMember>& members) {
  std::vector<std::vector<std::string>> names;
  for (const Pyramid& p : GroupPyramids(members)) {
    names.emplace_back();
    for (int i : p.members) names.back().push_back(members[i].name);
  }
  return names;
}

TEST(Pyramids, GroupFoldersByWhatTheyHold) {
  using Groups = std::vector<std::vector<std::string>>;
  // Two distinct 16-character request strings.
  const std::string a = "aaaaaaaaaaaaaaaa", b = "bbbbbbbbbbbbbbbb";
  struct Case {
    const char* what;
    std::vector<PyramidMember> members;
    Groups expected;
  };
  const Case cases[] = {
      {"three halving levels without run.txt",
       {Coarse("map1"), Fine("map2"), Finer("map3")},
       Groups{{"map1", "map2", "map3"}}},
      {"a second capture of the same area starts a new pyramid",
       {Coarse("map1"), Fine("map2"), Coarse("map3"), Fine("map4")},
       Groups{{"map1", "map2"}, {"map3", "map4"}}},
      {"a level whose area is off by a cell is a map of its own",
       {Coarse("map1"), Level("map2", 6, 150, -975 + 150, -550)},
       Groups{{"map1"}, {"map2"}}},
      {"an area within half a cell still joins",
       {Coarse("map1"), Level("map2", 6, 150, -975 + 70, -550 - 70)},
       Groups{{"map1", "map2"}}},
      {"another tile side does not join",
       {Coarse("map1"), Level("map2", 6, 150, -975, -550, "", -1, 576)},
       Groups{{"map1"}, {"map2"}}},
      {"a cell size that does not halve does not join",
       {Coarse("map1"), Level("map2", 6, 160, -970, -545)},
       Groups{{"map1"}, {"map2"}}},
      {"finer first does not join backwards", {Fine("map1"), Coarse("map2")}, Groups{{"map1"}, {"map2"}}},
      {"run.txt's request joins levels in level order, whatever the folder order",
       {Fine("map1", a, 1), Coarse("map2", a, 0)},
       Groups{{"map2", "map1"}}},
      {"two requests over the same area stay apart, even interleaved",
       {Coarse("map1", a, 0), Coarse("map2", b, 0), Fine("map3", a, 1), Fine("map4", b, 1)},
       Groups{{"map1", "map3"}, {"map2", "map4"}}},
      {"a folder without run.txt never joins a request",
       {Coarse("map1", a, 0), Fine("map2")},
       Groups{{"map1"}, {"map2"}}},
      {"a request whose levels do not fit splits",
       {Coarse("map1", a, 0), Finer("map2", a, 1)},
       Groups{{"map1"}, {"map2"}}},
  };
  // The description is printed with any failure, so the failing case shows.
  for (const Case& c : cases) EXPECT_EQ(Names(c.members), c.expected) << c.what;
}

}  // namespace
}  // namespace vmap
