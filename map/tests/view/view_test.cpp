// `vantorel-map view` against the stitched images of a small build: every
// sampled screen pixel is the stitched pixel holding the world point at the
// pixel's centre, found through the manifest's transforms.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <vips/vips8>

#include "capture/geometry.h"
#include "page/manifest.h"
#include "platform/file_system.h"
#include "support/test_capture.h"
#include "view/view_overlay.h"

namespace vmap {
namespace {

namespace fs = std::filesystem;
using maptest::RunTool;
using maptest::ToolRun;

// Builds one OUT shared by every test in the suite: a two-level capture under MP_Sim, built with
// PNG tiles into scratch/out. The static scratch and out keep it for each test.
class ViewTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch = maptest::FreshFolder("ViewTest");
    const fs::path level = scratch / "MP_Sim";
    maptest::WriteTwoLevels(level, true);
    out = scratch / "out";
    const ToolRun run = RunTool(level.string() + " -q --tile-format png -o " + out.string(), scratch);
    ASSERT_EQ(run.status, 0) << run.err;
  }
  static fs::path scratch, out;
};
fs::path ViewTest::scratch, ViewTest::out;

// A stitched image of one map, with the transform from world coordinates to its pixels as read
// from map.json.
struct Level {
  vips::VImage image;
  Affine toPixel;
};

// Finds the entry called name in the manifest's maps, opens its image relative to out and reads
// its worldToPixel. An image with alpha is flattened on grey 32, the same grey expected where the
// view shows no image. A name absent from the manifest fails the test and returns an empty Level.
Level LoadLevel(const fs::path& out, const nlohmann::json& manifest, const std::string& name) {
  for (const auto& map : manifest["maps"]) {
    if (map["name"] != name) continue;
    Level level{vips::VImage::new_from_file(vmap::PathText(out / map["image"].get<std::string>()).c_str()), Affine{}};
    if (level.image.has_alpha()) {
      level.image = level.image.flatten(vips::VImage::option()->set("background", std::vector<double>{32.0}));
    }
    // A missing or malformed transform fails the test, but the level is still returned.
    EXPECT_TRUE(ReadTransform(map, "worldToPixel", level.toPixel));
    return level;
  }
  ADD_FAILURE() << name << " is not in map.json";
  return {};
}

TEST_F(ViewTest, EveryPixelIsTheStitchedPixelAtItsCentre) {
  const nlohmann::json manifest = maptest::ReadJson(out / "map.json");
  const Level first = LoadLevel(out, manifest, "map1");
  const Level second = LoadLevel(out, manifest, "map2");
  // Level 0 pixels are the view's units: the hash's centre and each screen offset are placed in
  // them, then brought back to world coordinates through this inverse.
  const Affine toWorld = first.toPixel.Inverse();
  struct Case {
    const char* hash;
    int width, height;
    const Level* shown;
  };
  // Level 1 at zoom 1 and enlarged at 2 and 3; level 0 at zoom 0, once at a
  // corner; odd sizes, so the centre falls inside a screen pixel.
  const Case cases[] = {
      {"#map=map1&x=-20.25&z=160.50&zoom=1", 200, 120, &second},
      {"#map=map1&x=-40.00&z=200.00&zoom=2", 151, 97, &second},
      {"#map=map1&x=10.13&z=140.77&zoom=3", 64, 64, &second},
      {"#map=map1&x=-20.25&z=160.50&zoom=0", 300, 200, &first},
      {"#map=map1&x=100.00&z=100.00&zoom=0", 99, 101, &first},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hash);
    const fs::path png = scratch / "view.png";
    // The hash is single-quoted because & would otherwise split the shell command.
    const ToolRun run = RunTool(std::string("view ") + out.string() + " '" + c.hash + "' --size " +
                                    std::to_string(c.width) + "x" + std::to_string(c.height) + " -o " + png.string(),
                                scratch);
    ASSERT_EQ(run.status, 0) << run.err;
    vips::VImage view = vips::VImage::new_from_file(vmap::PathText(png).c_str());
    ASSERT_EQ(view.width(), c.width);
    ASSERT_EQ(view.height(), c.height);
    double x = 0, z = 0;
    int zoom = 0;
    // x, z and zoom are read back from the hash, so the expected pixels follow the same numbers
    // the tool was given.
    ASSERT_EQ(std::sscanf(c.hash, "#map=map1&x=%lf&z=%lf&zoom=%d", &x, &z, &zoom), 3);
    double cu = 0, cv = 0;
    first.toPixel.Apply(x, z, cu, cv);
    // Each screen pixel covers 2^-zoom first-level pixels: zoom 2 gives 0.25, zoom 0 gives 1.
    const double perScreenPixel = std::ldexp(1.0, -zoom);  // first-level pixels
    int outside = 0, compared = 0;
    // Every 7th row and 5th column are sampled; 200 x 120 gives 40 x 18 = 720 samples before
    // skips.
    for (int j = 0; j < c.height; j += 7) {
      for (int i = 0; i < c.width; i += 5) {
        // Through the world point, not the tool's own shortcut.
        double wx = 0, wz = 0, u = 0, v = 0;
        // Screen pixel i has its centre at i + 0.5, offset from the canvas middle. For example, i
        // = 99 of 200 lies 0.5 screen px left of the hash's point.
        toWorld.Apply(cu + (i + 0.5 - c.width / 2.0) * perScreenPixel, cv + (j + 0.5 - c.height / 2.0) * perScreenPixel,
                      wx, wz);
        c.shown->toPixel.Apply(wx, wz, u, v);
        // A centre within rounding of a pixel edge could go either way.
        if (std::fabs(u - std::round(u)) < 1e-6 || std::fabs(v - std::round(v)) < 1e-6) continue;
        const std::vector<double> got = view.getpoint(i, j);
        std::vector<double> want{32, 32, 32};
        // Floor, not round: pixel pu spans [pu, pu + 1), so u = 3.7 reads stitched pixel 3.
        const int pu = static_cast<int>(std::floor(u)), pv = static_cast<int>(std::floor(v));
        if (pu >= 0 && pv >= 0 && pu < c.shown->image.width() && pv < c.shown->image.height()) {
          want = c.shown->image.getpoint(pu, pv);
          // Only the three colour bands are compared.
          want.resize(3);
        } else {
          // Outside the stitched image the view must show plain grey 32.
          ++outside;
        }
        ++compared;
        ASSERT_GE(got.size(), 3u);
        EXPECT_EQ(std::vector<double>(got.begin(), got.begin() + 3), want)
            << "screen " << i << "," << j << " stitched " << pu << "," << pv;
        // The first mismatch ends the test, so one wrong view does not print thousands of
        // failures.
        if (HasFailure()) return;
      }
    }
    // Guards against skips or small sizes leaving almost nothing compared.
    EXPECT_GT(compared, 100);
    // At zoom 0, each case is expected to reach past the image's edge into the surrounding grey.
    if (zoom <= 0) {
      EXPECT_GT(outside, 0) << "the grey around the image is not in view";
    }
  }
}

// Each bad hash or size must fail with its status, print its reason to stderr and leave no PNG
// behind. Status 1 is for a hash the tool cannot use; status 2 is for a malformed --size.
TEST_F(ViewTest, RefusesWhatItCannotDrawSayingWhy) {
  struct Case {
    std::string arguments;
    int status;
    const char* expected;
  };
  const std::string png = (scratch / "refused.png").string();
  const Case cases[] = {
      {"'#map=map1&x=1&z=2' -o " + png, 1, "needs map, x, z and zoom"},
      {"'#map=map1&x=abc&z=2&zoom=0' -o " + png, 1, "x is not a number"},
      {"'#map=map1&x=1&z=2&zoom=0.5' -o " + png, 1, "zoom is not a whole number"},
      {"'#map=map7&x=1&z=2&zoom=0' -o " + png, 1, "no capture whose first map is map7"},
      {"'#map=map1&x=1&z=2&zoom=0' --size 0x10 -o " + png, 2, "--size is WIDTHxHEIGHT"},
      {"'#map=map1&x=1&z=2&zoom=0' --size 10x10x -o " + png, 2, "--size is WIDTHxHEIGHT"},
  };
  for (const Case& c : cases) {
    const ToolRun run = RunTool("view " + out.string() + " " + c.arguments, scratch);
    EXPECT_EQ(run.status, c.status) << c.arguments << ": " << run.err;
    EXPECT_NE(run.err.find(c.expected), std::string::npos) << c.arguments << ": " << run.err;
    // A refused view must not write even part of an image.
    EXPECT_FALSE(fs::exists(png)) << c.arguments;
  }
}

// --grid reads each level's bounds, cells and cell size from map.json and
// checks them; a map.json without them is refused, not drawn from zeros.
TEST_F(ViewTest, GridRefusesAManifestWithoutItsCells) {
  // The damage goes to a copy, so the shared out stays whole for the other tests. remove_all
  // clears a copy left by an earlier run.
  const fs::path copy = scratch / "no-cells";
  fs::remove_all(copy);
  fs::copy(out, copy, fs::copy_options::recursive);
  struct Case {
    const char* name;
    void (*damage)(nlohmann::json& map);
  };
  const Case cases[] = {
      {"no cells", [](nlohmann::json& map) { map.erase("cells"); }},
      {"cells of 0", [](nlohmann::json& map) { map["cells"] = 0; }},
      {"cellSize as text", [](nlohmann::json& map) { map["cellSize"] = "150"; }},
      {"no first cell", [](nlohmann::json& map) { map.erase("firstCell"); }},
      {"first cell's z as text", [](nlohmann::json& map) { map["firstCell"]["z"] = "-625"; }},
      {"bounds turned over",
       [](nlohmann::json& map) { map["bounds"]["minX"] = map["bounds"]["maxX"].get<double>() + 1; }},
  };
  const std::string png = (scratch / "grid-refused.png").string();
  for (const Case& c : cases) {
    nlohmann::json manifest = maptest::ReadJson(out / "map.json");
    // Every map entry gets the same damage, so whichever map the hash picks lacks its grid fields.
    for (auto& map : manifest["maps"]) c.damage(map);
    // Only map.json is rewritten for each case; the images copied once above are reused.
    std::ofstream(copy / "map.json") << manifest.dump();
    const ToolRun run = RunTool("view " + copy.string() + " '#map=map1&x=1&z=2&zoom=0' --grid -o " + png, scratch);
    EXPECT_EQ(run.status, 1) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find("has no bounds, cells, cellSize or firstCell for --grid"), std::string::npos)
        << c.name << ": " << run.err;
    EXPECT_FALSE(fs::exists(png)) << c.name;
    // Without --grid the same manifest still draws.
    const ToolRun plain = RunTool("view " + copy.string() + " '#map=map1&x=1&z=2&zoom=0' -o " + png, scratch);
    EXPECT_EQ(plain.status, 0) << c.name << ": " << plain.err;
    // Removed so that the next case's exists check sees only what that case wrote.
    fs::remove(png);
  }
}

// What --grid and --markers draw, on small canvases of one grey.
constexpr std::uint8_t kGround = 100;

// Reads the RGB triple at (x, y) of a row-major buffer with three bytes per pixel. For example,
// (2, 1) at width 16 starts at byte (16 + 2) * 3 = 54.
std::array<int, 3> PixelAt(const std::vector<std::uint8_t>& pixels, int width, int x, int y) {
  const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
  return {pixels[at], pixels[at + 1], pixels[at + 2]};
}

// Only the #rgb and #rrggbb forms are taken, and #ABC doubles each digit to 0xaa, 0xbb, 0xcc. A
// refused text must leave the colour untouched, which the {1, 2, 3} start shows.
TEST(ViewOverlay, MarkerColoursAreThePagesOnly) {
  struct Case {
    const char* text;
    bool taken;
    std::array<int, 3> colour;
  };
  const Case cases[] = {
      {"#1f77b4", true, {0x1f, 0x77, 0xb4}},
      {"#ABC", true, {0xaa, 0xbb, 0xcc}},
      {"#fff", true, {255, 255, 255}},
      {"1f77b4", false, {1, 2, 3}},
      {"#1f77b", false, {1, 2, 3}},
      {"#12345g", false, {1, 2, 3}},
      {"red", false, {1, 2, 3}},
      {"", false, {1, 2, 3}},
      {"#1f77b4ff", false, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    std::uint8_t colour[3] = {1, 2, 3};
    EXPECT_EQ(ParseMarkerColour(c.text, colour), c.taken) << c.text;
    EXPECT_EQ((std::array<int, 3>{colour[0], colour[1], colour[2]}), c.colour) << c.text;
  }
}

TEST(ViewOverlay, ALineColoursEachPixelByTheShareItCovers) {
  const std::uint8_t white[3] = {255, 255, 255};
  struct Case {
    double left, right;            // the line's span across, in px
    std::array<double, 4> shares;  // of pixels 8 to 11
  };
  const Case cases[] = {
      {9.5, 10.5, {0, 0.5, 0.5, 0}},  // a 1-px line on the edge between pixels 9 and 10
      {10.0, 11.0, {0, 0, 1, 0}},     // on pixel 10 exactly
      {9.0, 11.0, {0, 1, 1, 0}},      // 2 px
      {9.75, 10.25, {0, 0.25, 0.25, 0}},
  };
  for (const Case& c : cases) {
    RgbCanvas canvas(16, 4, std::vector<std::uint8_t>(16 * 4 * 3, kGround));
    // Rows 1 to 3 are covered whole, so row 2 shows only the horizontal share and row 0 none.
    canvas.FillRect(c.left, 1.0, c.right, 3.0, white, 0.7);
    const std::vector<std::uint8_t> pixels = canvas.Release();
    for (int i = 0; i < 4; ++i) {
      const int expected = static_cast<int>(std::lround(c.shares[i] * 0.7 * 255 + (1 - c.shares[i] * 0.7) * kGround));
      EXPECT_EQ(PixelAt(pixels, 16, 8 + i, 2)[0], expected) << c.left << " to " << c.right << ", pixel " << 8 + i;
      EXPECT_EQ(PixelAt(pixels, 16, 8 + i, 0)[0], kGround) << "above the line";
    }
  }
}

TEST(ViewOverlay, MarkersAreDotsAloneAndOneCircleWhereTheyShareACell) {
  // One screen px per first-level px, world x to the right and z down.
  ScreenPlacement place;
  place.worldToFirstPixel.m = {1, 0, 0, 0, 1, 0};
  ViewMarker alone;
  alone.x = 20.2;
  alone.z = 20.4;
  ParseMarkerColour("#1f77b4", alone.colour);
  ViewMarker pairA, pairB;
  pairA.x = 100;
  pairA.z = 100;
  pairB.x = 104;
  pairB.z = 106;
  const std::vector<ViewMarker> markers{alone, pairA, pairB};
  // The lone marker must draw the same dot with gathering on and off.
  for (const bool gathered : {true, false}) {
    RgbCanvas canvas(160, 160, std::vector<std::uint8_t>(160 * 160 * 3, kGround));
    // No text painter is passed, so only dots and circles are checked.
    DrawMarkers(canvas, place, markers, gathered, nullptr);
    const std::vector<std::uint8_t> pixels = canvas.Release();
    // The dot's box starts 6 px left of and above the rounded point: its
    // centre is the point's pixel; 4.5 px of colour, then 2 px of white.
    EXPECT_EQ(PixelAt(pixels, 160, 20, 20), (std::array<int, 3>{0x1f, 0x77, 0xb4}));
    EXPECT_EQ(PixelAt(pixels, 160, 26, 20), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(PixelAt(pixels, 160, 28, 20), (std::array<int, 3>{kGround, kGround, kGround}));
    // The cluster fill is (20, 60, 130) at 0.9 over the ground; for red that gives lround(18 + 10)
    // = 28.
    const std::array<int, 3> cluster = {static_cast<int>(std::lround(0.9 * 20 + 0.1 * kGround)),
                                        static_cast<int>(std::lround(0.9 * 60 + 0.1 * kGround)),
                                        static_cast<int>(std::lround(0.9 * 130 + 0.1 * kGround))};
    const std::array<int, 3> red = {0xdd, 0x33, 0x33};
    if (gathered) {
      // One circle at the pair's rounded mean (102, 103), 17 px across the ring.
      EXPECT_EQ(PixelAt(pixels, 160, 102, 103), cluster);
      EXPECT_EQ(PixelAt(pixels, 160, 102, 103 + 16), (std::array<int, 3>{255, 255, 255}));
      EXPECT_EQ(PixelAt(pixels, 160, 102, 103 + 18), (std::array<int, 3>{kGround, kGround, kGround}));
    } else {
      // Ungathered, each of the pair is its own dot on its point, and markers left without a
      // colour show (0xdd, 0x33, 0x33).
      EXPECT_EQ(PixelAt(pixels, 160, 100, 100), red);
      EXPECT_EQ(PixelAt(pixels, 160, 104, 106), red);
    }
  }
}

}  // namespace
}  // namespace vmap
