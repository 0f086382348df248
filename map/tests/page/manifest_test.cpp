/*
 * Checks that a manifest turned into JSON text and parsed back keeps each map's fields and both
 * transforms, and that ReadTransform refuses transform entries that are missing or malformed.
 */
#include "page/manifest.h"

#include <gtest/gtest.h>

namespace vmap {
namespace {

// Six cells of 600 pixels give a 3600-pixel side. The dump and parse below send every value
// through text, so the transforms must survive printing and reading without losing bits.
TEST(Manifest, RoundTripsThroughJsonTextExactly) {
  Manifest manifest;
  ManifestMap map;
  map.name = "map2";
  map.image = "map2.png";
  map.geometry = MapGeometry{6, 600, 150.0f, -975.123456789f, -550.987654321f};
  map.width = map.height = map.geometry.ImageSide();
  map.fromRun = true;
  map.missingTiles = {"grid_1_2.tga"};
  manifest.maps.push_back(map);
  manifest.pyramids.push_back({{"map2"}, "", "tiles/0", -3, 0});

  const nlohmann::json json = nlohmann::json::parse(ManifestToJson(manifest).dump(2));
  const nlohmann::json& entry = json["maps"][0];
  EXPECT_EQ(entry["name"], "map2");
  EXPECT_EQ(entry["image"], "map2.png");
  EXPECT_EQ(entry["width"], 3600);
  EXPECT_EQ(entry["cells"], 6);
  EXPECT_EQ(entry["tileSide"], 600);
  // fromRun set on the map is what makes the entry name run.txt as its source.
  EXPECT_EQ(entry["source"], "run.txt");
  EXPECT_EQ(entry["missingTiles"][0], "grid_1_2.tga");
  EXPECT_EQ(entry["pyramid"]["index"], 0);

  Affine toPixel, toWorld;
  ASSERT_TRUE(ReadTransform(entry, "worldToPixel", toPixel));
  ASSERT_TRUE(ReadTransform(entry, "pixelToWorld", toWorld));
  EXPECT_EQ(toPixel.m, map.geometry.WorldToPixel().m);  // bit for bit through the text
  // Each world point goes to a pixel and back through the two read transforms and must return to
  // within 1e-9.
  for (const auto& [x, z] : {std::pair{-975.0, -550.0}, std::pair{-200.25, 100.5}, std::pair{0.0, 0.0}}) {
    double u = 0, v = 0, x2 = 0, z2 = 0;
    toPixel.Apply(x, z, u, v);
    toWorld.Apply(u, v, x2, z2);
    EXPECT_NEAR(x2, x, 1e-9);
    EXPECT_NEAR(z2, z, 1e-9);
  }
  const nlohmann::json& bounds = entry["bounds"];
  double u = 0, v = 0;
  toPixel.Apply(bounds["minX"].get<double>(), bounds["maxZ"].get<double>(), u, v);
  EXPECT_NEAR(u, 3600.0, 1e-9);  // -x is to the right
  EXPECT_NEAR(v, 0.0, 1e-9);     // +z is at the top

  EXPECT_EQ(ManifestScript(json).rfind("window.VANTOREL_MAP = {", 0), 0u);
}

// Each text here must be refused: no entry at all, an array of three, a string of numbers, and an
// array whose last item is a string.
TEST(Manifest, ReadTransformRejectsMalformedEntries) {
  Affine affine;
  for (const char* text : {R"({})", R"({"worldToPixel": [1, 2, 3]})", R"({"worldToPixel": "1 2 3 4 5 6"})",
                           R"({"worldToPixel": [1, 2, 3, 4, 5, "6"]})"}) {
    EXPECT_FALSE(ReadTransform(nlohmann::json::parse(text), "worldToPixel", affine)) << text;
  }
}

}  // namespace
}  // namespace vmap
