// `vantorel-map view` against the stitched images of a small build: every
// sampled screen pixel is the stitched pixel holding the world point at the
// pixel's centre, found through the manifest's transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <vips/vips8>

#include "file_system.h"
#include "geometry.h"
#include "manifest.h"
#include "test_capture.h"

namespace vmap {
namespace {

namespace fs = std::filesystem;
using maptest::RunTool;
using maptest::ToolRun;

// Shares one built output across the suite's tests: the two-level build and the tool run happen
// once, in SetUpTestSuite, and each test reads from scratch and out.
class ViewTest : public testing::Test {
 protected:
  // If the build exits non-zero, the ASSERT returns from this setup with the failure recorded, and
  // the tests then see no output.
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

// A stitched image, with the affine that maps world x and z to pixel coordinates in it.
struct Level {
  vips::VImage image;
  Affine toPixel;
};

// Returns an empty Level and records a failure if no map in the manifest has this name. Alpha is
// flattened onto grey 32, so transparent stitched pixels compare equal to the {32, 32, 32}
// expected outside the image.
Level LoadLevel(const fs::path& out, const nlohmann::json& manifest, const std::string& name) {
  for (const auto& map : manifest["maps"]) {
    if (map["name"] != name) continue;
    Level level{vips::VImage::new_from_file(vmap::PathText(out / map["image"].get<std::string>()).c_str()), Affine{}};
    if (level.image.has_alpha()) {
      level.image = level.image.flatten(vips::VImage::option()->set("background", std::vector<double>{32.0}));
    }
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
  // Screen offsets are measured in first-level pixels, so they are turned back into world points
  // through the first level's transform.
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
    const ToolRun run = RunTool(std::string("view ") + out.string() + " '" + c.hash + "' --size " +
                                    std::to_string(c.width) + "x" + std::to_string(c.height) + " -o " + png.string(),
                                scratch);
    ASSERT_EQ(run.status, 0) << run.err;
    vips::VImage view = vips::VImage::new_from_file(vmap::PathText(png).c_str());
    ASSERT_EQ(view.width(), c.width);
    ASSERT_EQ(view.height(), c.height);
    double x = 0, z = 0;
    int zoom = 0;
    ASSERT_EQ(std::sscanf(c.hash, "#map=map1&x=%lf&z=%lf&zoom=%d", &x, &z, &zoom), 3);
    double cu = 0, cv = 0;
    // The hash's world point becomes the screen centre in first-level pixel coordinates.
    first.toPixel.Apply(x, z, cu, cv);
    // Each zoom step halves this size: zoom 0 gives 1 first-level pixel per screen pixel, zoom 2
    // gives 0.25, and zoom 3 gives 0.125.
    const double perScreenPixel = std::ldexp(1.0, -zoom);  // first-level pixels
    int outside = 0, compared = 0;
    // Only every seventh row and fifth column is sampled. For 64x64 that is 10 rows times 13
    // columns, or 130 samples, before any are skipped.
    for (int j = 0; j < c.height; j += 7) {
      for (int i = 0; i < c.width; i += 5) {
        // Through the world point, not the tool's own shortcut.
        double wx = 0, wz = 0, u = 0, v = 0;
        // For width 200 and i = 0, the horizontal offset is 0.5 - 100 = -99.5 screen pixels, which
        // is -99.5 first-level pixels at zoom 0.
        toWorld.Apply(cu + (i + 0.5 - c.width / 2.0) * perScreenPixel, cv + (j + 0.5 - c.height / 2.0) * perScreenPixel,
                      wx, wz);
        c.shown->toPixel.Apply(wx, wz, u, v);
        // A centre within rounding of a pixel edge could go either way.
        if (std::fabs(u - std::round(u)) < 1e-6 || std::fabs(v - std::round(v)) < 1e-6) continue;
        const std::vector<double> got = view.getpoint(i, j);
        std::vector<double> want{32, 32, 32};
        // floor, not truncation, so -0.3 becomes -1. That counts as outside the image instead of
        // matching column 0.
        const int pu = static_cast<int>(std::floor(u)), pv = static_cast<int>(std::floor(v));
        if (pu >= 0 && pv >= 0 && pu < c.shown->image.width() && pv < c.shown->image.height()) {
          want = c.shown->image.getpoint(pu, pv);
          // The stitched image may carry more than three bands, so only the colour channels are
          // compared.
          want.resize(3);
        } else {
          ++outside;
        }
        ++compared;
        ASSERT_GE(got.size(), 3u);
        EXPECT_EQ(std::vector<double>(got.begin(), got.begin() + 3), want)
            << "screen " << i << "," << j << " stitched " << pu << "," << pv;
        // Stops at the first mismatch, so one shifted view reports a single pixel and not
        // hundreds.
        if (HasFailure()) return;
      }
    }
    // Guards against the edge skip or the sampling step leaving too few points for the test to
    // mean anything.
    EXPECT_GT(compared, 100);
    if (zoom <= 0) {
      // At zoom 0 the cases are placed so that part of the screen lies beyond the stitched image
      // and must show the grey.
      EXPECT_GT(outside, 0) << "the grey around the image is not in view";
    }
  }
}

// A bad hash exits with status 1 and a bad --size exits with status 2. Each error must name its
// cause.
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
    // A refused request must leave no image behind, not even an empty one.
    EXPECT_FALSE(fs::exists(png)) << c.arguments;
  }
}

}  // namespace
}  // namespace vmap
