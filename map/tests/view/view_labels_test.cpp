// The page's texts in `vantorel-map view`, drawn by the system's own text
// renderer on small canvases of one grey: where each box goes, what ink
// lands in it and none outside, how labels are cut and cell names give way.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text_raster.h"
#include "view/view_labels.h"
#include "view/view_overlay.h"

namespace vmap {
namespace {

constexpr std::uint8_t kGround = 100;
constexpr int kSide = 400;

struct Canvas {
  std::vector<std::uint8_t> pixels;
  int width = kSide;
  std::array<int, 3> At(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    return {pixels[at], pixels[at + 1], pixels[at + 2]};
  }
  bool Changed(int x, int y) const { return At(x, y) != std::array<int, 3>{kGround, kGround, kGround}; }
};

RgbCanvas Blank() { return RgbCanvas(kSide, kSide, std::vector<std::uint8_t>(kSide * kSide * 3, kGround)); }

// One screen px per world unit, x to the right and z down.
ScreenPlacement Identity() {
  ScreenPlacement place;
  place.worldToFirstPixel.m = {1, 0, 0, 0, 1, 0};
  return place;
}

int Blended(int over, double alpha) { return static_cast<int>(std::lround(alpha * over + (1 - alpha) * kGround)); }

// Every changed pixel lies in one of `boxes` (whole pixels they touch).
std::vector<std::array<int, 2>> ChangedOutside(const Canvas& canvas, const std::vector<ScreenBox>& boxes) {
  std::vector<std::array<int, 2>> outside;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      if (!canvas.Changed(x, y)) continue;
      const bool inside = std::any_of(boxes.begin(), boxes.end(), [&](const ScreenBox& b) {
        return x + 1 > b.left && x < b.right && y + 1 > b.top && y < b.bottom;
      });
      if (!inside && outside.size() < 5) outside.push_back({x, y});
    }
  }
  return outside;
}

// Pixels inside `box` whose colour is not the box's own background: ink.
int InkIn(const Canvas& canvas, const ScreenBox& box, const std::array<int, 3>& background) {
  int ink = 0;
  for (int y = static_cast<int>(std::ceil(box.top)); y < static_cast<int>(std::floor(box.bottom)); ++y) {
    for (int x = static_cast<int>(std::ceil(box.left)); x < static_cast<int>(std::floor(box.right)); ++x) {
      if (canvas.At(x, y) != background) ++ink;
    }
  }
  return ink;
}

class ViewLabels : public testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = raster.Missing();
    ASSERT_TRUE(missing.empty()) << missing;
  }
  TextRasterizer raster;
};

TEST(ViewLabelText, PreLineKeepsLineBreaksAndFoldsSpaces) {
  struct Case {
    const char* label;
    std::vector<std::string> lines;
    bool shown;
  };
  const Case cases[] = {
      {"camp", {"camp"}, true},
      {"  two   words\t ", {"two words"}, true},
      {"first\nsecond", {"first", "second"}, true},
      {"a \n\n  b", {"a", "", "b"}, true},
      {"", {""}, false},
      {" \t\n ", {"", ""}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PreLineLines(c.label), c.lines) << '"' << c.label << '"';
    EXPECT_EQ(LabelShown(c.label), c.shown) << '"' << c.label << '"';
  }
}

TEST_F(ViewLabels, TheRendererMeasuresWiderTextWider) {
  TextPainter text(raster);
  const TextFont sans{FontFamily::kSans, 13, false};
  const TextFont mono{FontFamily::kMonospace, 12, false};
  const double one = text.Advance(mono, "grid_1_2");
  // Monospace: each character the same advance, about 0.6 em.
  EXPECT_NEAR(text.Advance(mono, "grid_1_2grid_1_2"), 2 * one, 1.0);
  EXPECT_NEAR(one / 8, 0.6 * 12, 0.8);
  EXPECT_GT(text.Advance(sans, "WWW"), text.Advance(sans, "iii"));
  EXPECT_GT(text.Advance(sans, "a b"), text.Advance(sans, "ab"));  // the space counts
  EXPECT_EQ(text.Advance(sans, ""), 0.0);
  // ascent + descent of a 13-px font.
  EXPECT_GT(text.LineHeight(sans), 13.0);
  EXPECT_LT(text.LineHeight(sans), 13.0 * 1.6);
  // Cut where the next character passes the width.
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  const std::string cut = text.FittingStart(sans, letters, 60.0);
  EXPECT_LE(text.Advance(sans, cut), 60.5);
  EXPECT_GT(text.Advance(sans, letters.substr(0, cut.size() + 1)), 60.5);
  // A character of several bytes is never split.
  const std::string accented = "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9";
  EXPECT_EQ(text.FittingStart(sans, accented, 20.0).size() % 2, 0u);
  EXPECT_EQ(text.FittingStart(sans, "W", 0.0), "W") << "a whole character at least";
  EXPECT_TRUE(text.Failure().Ok()) << text.Failure().cause;
}

TEST_F(ViewLabels, AMarkersLabelIsABoxRightOfItWithItsTextInsideAndNothingOutside) {
  struct Case {
    const char* name;
    std::string label;
    int lines;    // the box's
    bool widest;  // cut to 14 em
  };
  const Case cases[] = {
      {"one word", "camp", 1, false},
      {"own line breaks", "north gate\nopen at night", 2, false},
      {"long, cut to three lines", std::string(200, 'w'), 3, true},
      {"long words wrapped", "a fairly long label that wraps between its words over more lines than three", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RgbCanvas drawn = Blank();
    TextPainter text(raster);
    ViewMarker marker;
    marker.x = 100.3;
    marker.z = 200.2;
    marker.label = c.label;
    const std::vector<ScreenBox> taken = DrawMarkers(drawn, Identity(), {marker}, false, &text);
    ASSERT_TRUE(text.Failure().Ok()) << text.Failure().cause;
    const Canvas canvas{drawn.Release()};
    ASSERT_EQ(taken.size(), 2u) << "the dot's box and the label's";
    const ScreenBox& box = taken[1];
    // 9 px right of and 9 above the rounded point; 1 + 16.25 a line + 1.
    EXPECT_EQ(box.left, 109.0);
    EXPECT_EQ(box.top, 191.0);
    EXPECT_DOUBLE_EQ(box.bottom - box.top, c.lines * 16.25 + 2);
    if (c.widest) {
      EXPECT_DOUBLE_EQ(box.right - box.left, 14 * 13 + 8);
    } else {
      EXPECT_LT(box.right - box.left, 14 * 13 + 8);
    }
    // The box's top row past its round corner: white at 0.92 exactly.
    const int white = Blended(255, 0.92);
    EXPECT_EQ(canvas.At(113, 191), (std::array<int, 3>{white, white, white}));
    EXPECT_GT(InkIn(canvas, box, {white, white, white}), 20) << "no text in the box";
    EXPECT_EQ(ChangedOutside(canvas, taken), (std::vector<std::array<int, 2>>{}));
  }
}

TEST_F(ViewLabels, AnEmptyLabelDrawsNoBoxAndAClusterItsCount) {
  RgbCanvas drawn = Blank();
  TextPainter text(raster);
  ViewMarker empty;
  empty.x = 50;
  empty.z = 50;
  empty.label = " \n ";
  std::vector<ViewMarker> markers{empty};
  // Twelve in one 64-px cell of the screen: one circle, "12".
  for (int i = 0; i < 12; ++i) {
    ViewMarker m;
    m.x = 200 + i;
    m.z = 200 + i % 3;
    m.label = "hidden in the cluster";
    markers.push_back(m);
  }
  const std::vector<ScreenBox> taken = DrawMarkers(drawn, Identity(), markers, true, &text);
  ASSERT_TRUE(text.Failure().Ok()) << text.Failure().cause;
  const Canvas canvas{drawn.Release()};
  ASSERT_EQ(taken.size(), 2u) << "the cluster and the lone dot, no label";
  EXPECT_EQ(ChangedOutside(canvas, taken), (std::vector<std::array<int, 2>>{}));
  // White ink inside the circle's inner 15 px, about its centre.
  const ScreenBox& cluster = taken[0];
  const double cx = (cluster.left + cluster.right) / 2, cy = (cluster.top + cluster.bottom) / 2;
  int white = 0, inkLeft = kSide, inkRight = 0;
  for (int y = static_cast<int>(cy) - 10; y < static_cast<int>(cy) + 10; ++y) {
    for (int x = static_cast<int>(cx) - 12; x < static_cast<int>(cx) + 12; ++x) {
      if (canvas.At(x, y)[0] > 150) {
        ++white;
        inkLeft = std::min(inkLeft, x);
        inkRight = std::max(inkRight, x);
      }
    }
  }
  EXPECT_GT(white, 10) << "no count in the circle";
  EXPECT_LT(std::fabs((inkLeft + inkRight + 1) / 2.0 - cx), 2.0) << "the count is not centred";
}

TEST_F(ViewLabels, CellNamesSitOnTheirCentresAndGiveWayToMarks) {
  GridShape grid;
  grid.cells = 3;
  grid.cellSize = 120;
  grid.firstCellX = 80;
  grid.firstCellZ = 80;
  // The name of cell (1, 1) is centred on (200, 200), 14 px high; a step
  // is 18 px.
  struct Case {
    const char* name;
    std::vector<ScreenBox> taken;
    int step;  // where it ends, or 99: left out
  };
  const ScreenBox onCentre{190, 195, 210, 205};
  const ScreenBox above{190, 177, 210, 187};
  const ScreenBox below{190, 213, 210, 223};
  const ScreenBox farAbove{190, 159, 210, 169};
  const ScreenBox farBelow{190, 231, 210, 241};
  const Case cases[] = {
      {"clear", {}, 0},
      {"touching is not overlapping", {{150, 207, 250, 220}}, 0},
      {"a mark on the centre", {onCentre}, -1},
      {"and above", {onCentre, above}, 1},
      {"and below", {onCentre, above, below}, -2},
      {"and farther above", {onCentre, above, below, farAbove}, 2},
      {"no place clear", {onCentre, above, below, farAbove, farBelow}, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RgbCanvas drawn = Blank();
    TextPainter text(raster);
    DrawCellNames(drawn, text, Identity(), grid, c.taken);
    ASSERT_TRUE(text.Failure().Ok()) << text.Failure().cause;
    const Canvas canvas{drawn.Release()};
    const int dark = Blended(0, 0.6);
    // Column 200 is inside the name's box; its top row is where the step puts it.
    int top = -1;
    for (int y = 150; y < 250 && top < 0; ++y) {
      if (canvas.Changed(200, y)) top = y;
    }
    if (c.step == 99) {
      EXPECT_EQ(top, -1) << "a name drawn where no place is clear";
      continue;
    }
    const int want = 193 + 18 * c.step;
    EXPECT_EQ(top, want);
    EXPECT_EQ(canvas.At(200, want)[0], dark) << "the box's top row";
    EXPECT_FALSE(canvas.Changed(200, want + 14)) << "below the box";
    const double width = text.Advance(kGridNameStyle.font, "grid_1_1") + 6;
    const ScreenBox box{200 - width / 2, static_cast<double>(want), 200 + width / 2, want + 14.0};
    EXPECT_GT(InkIn(canvas, box, {dark, dark, dark}), 20) << "no name in the box";
    // The other cells' names are there too, and nothing outside the boxes.
    std::vector<ScreenBox> names;
    for (int r = 0; r < 3; ++r) {
      for (int col = 0; col < 3; ++col) {
        const double w = text.Advance(kGridNameStyle.font, "grid_" + std::to_string(r) + "_" + std::to_string(col)) + 6;
        const double ax = 80 + col * 120, ay = 80 + r * 120 + (r == 1 && col == 1 ? 18 * c.step : 0);
        names.push_back({ax - w / 2, ay - 7, ax + w / 2, ay + 7});
      }
    }
    EXPECT_EQ(ChangedOutside(canvas, names), (std::vector<std::array<int, 2>>{}));
  }
}

TEST_F(ViewLabels, SmallCellsHaveNoNames) {
  GridShape grid;
  grid.cells = 4;
  grid.cellSize = 95;  // under 96 screen px at one px a unit
  grid.firstCellX = 60;
  grid.firstCellZ = 60;
  RgbCanvas drawn = Blank();
  TextPainter text(raster);
  DrawCellNames(drawn, text, Identity(), grid, {});
  const Canvas canvas{drawn.Release()};
  EXPECT_EQ(ChangedOutside(canvas, {}), (std::vector<std::array<int, 2>>{}));
}

}  // namespace
}  // namespace vmap
