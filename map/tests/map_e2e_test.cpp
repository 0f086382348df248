// Builds the maps of a capture the end-to-end scenarios left (the simulated
// game with the library loaded) and checks every stitched image against the
// simulated ground through the manifest. Leaves its output for the browser
// test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "test_capture.h"

namespace {
namespace fs = std::filesystem;

fs::path FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? fs::path(value) : fs::path();
}

TEST(CapturedMaps, MatchTheGroundThroughTheManifest) {
  const fs::path capture = FromEnvironment("VANTOREL_MAP_CAPTURE");
  const fs::path out = FromEnvironment("VANTOREL_MAP_OUT");
  ASSERT_FALSE(capture.empty() || out.empty()) << "VANTOREL_MAP_CAPTURE and VANTOREL_MAP_OUT must be set";
  ASSERT_TRUE(fs::is_directory(capture)) << capture << " is missing: run the end-to-end scenarios first";

  const std::string check = std::string(VANTOREL_MAP_BINARY) + " check " + capture.string();
  EXPECT_EQ(std::system(check.c_str()), 0) << check;
  const std::string build =
      std::string(VANTOREL_MAP_BINARY) + " build --force " + capture.string() + " -o " + out.string();
  ASSERT_EQ(std::system(build.c_str()), 0) << build;

  std::ifstream file(out / "map.json");
  const nlohmann::json manifest = nlohmann::json::parse(file);
  ASSERT_GE(manifest["maps"].size(), 2u);
  // The scenario's levels are one request: one pyramid.
  ASSERT_EQ(manifest["pyramids"].size(), 1u);
  for (const auto& map : manifest["maps"]) {
    SCOPED_TRACE(map["name"].get<std::string>());
    const auto& bounds = map["bounds"];
    EXPECT_LT(bounds["maxX"].get<double>() - bounds["minX"].get<double>(), 1024.0)
        << "the ground's colours are only unambiguous over less than 1024 units";
    maptest::ExpectImageMatchesGround(out, map);
  }
}

}  // namespace
