// Builds the maps of a capture the end-to-end scenarios left (the simulated
// game with the library loaded) and checks every stitched image against the
// simulated ground through the manifest. Leaves two outputs for the browser
// test: one with lossless tiles, whose screen pixels can be read back as
// ground, and one with the default tiles and a markers file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "support/test_capture.h"

namespace {
namespace fs = std::filesystem;

fs::path FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? fs::path(value) : fs::path();
}

TEST(CapturedMaps, MatchTheGroundThroughTheManifest) {
  const fs::path capture = FromEnvironment("VANTOREL_MAP_CAPTURE");
  const fs::path out = FromEnvironment("VANTOREL_MAP_OUT_LOSSLESS");
  const fs::path withMarkers = FromEnvironment("VANTOREL_MAP_OUT");
  ASSERT_FALSE(capture.empty() || out.empty() || withMarkers.empty())
      << "VANTOREL_MAP_CAPTURE, VANTOREL_MAP_OUT and VANTOREL_MAP_OUT_LOSSLESS must be set";
  ASSERT_TRUE(fs::is_directory(capture)) << capture << " is missing: run the end-to-end scenarios first";

  const std::string check = std::string(VANTOREL_MAP_BINARY) + " check " + capture.string();
  EXPECT_EQ(std::system(check.c_str()), 0) << check;
  const std::string build =
      std::string(VANTOREL_MAP_BINARY) + " build --force --tile-format png " + capture.string() + " -o " + out.string();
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

  // Markers a third and two thirds of the way across the area, one with a
  // label that is markup and one that needs CSV's quoting.
  const auto& bounds = manifest["maps"][0]["bounds"];
  const double minX = bounds["minX"], maxX = bounds["maxX"], minZ = bounds["minZ"], maxZ = bounds["maxZ"];
  const fs::path markers = withMarkers.string() + "-markers.csv";
  {
    std::ofstream csv(markers, std::ios::binary);
    csv << "x,z,label\r\n"
        << minX + (maxX - minX) / 3 << "," << minZ + (maxZ - minZ) / 3
        << ",\"<img src=x onerror=\"\"window.__hacked=1\"\">\"\r\n"
        << minX + 2 * (maxX - minX) / 3 << "," << minZ + 2 * (maxZ - minZ) / 3 << ",\"Gate, \"\"north\"\"\"\r\n";
  }
  const std::string marked = std::string(VANTOREL_MAP_BINARY) + " build --force --quiet --markers " + markers.string() +
                             " " + capture.string() + " -o " + withMarkers.string();
  ASSERT_EQ(std::system(marked.c_str()), 0) << marked;
  std::ifstream markedFile(withMarkers / "map.json");
  const nlohmann::json markedManifest = nlohmann::json::parse(markedFile);
  ASSERT_EQ(markedManifest["markers"].size(), 2u);
  EXPECT_EQ(markedManifest["markers"][1]["label"], "Gate, \"north\"");
  EXPECT_EQ(markedManifest["tileFormat"], "jpeg");

  // Two captures of one level in OUT: the request's levels, and its first
  // level again as a folder without run.txt, which is a capture of its own.
  const fs::path twoCaptures = FromEnvironment("VANTOREL_MAP_OUT_TWO");
  ASSERT_FALSE(twoCaptures.empty()) << "VANTOREL_MAP_OUT_TWO must be set";
  const fs::path level = twoCaptures.string() + "-capture/" + manifest["level"].get<std::string>();
  fs::remove_all(level.parent_path());
  fs::create_directories(level);
  const std::string first = manifest["pyramids"][0]["maps"][0];
  for (const auto& name : manifest["pyramids"][0]["maps"]) {
    fs::copy(capture / name.get<std::string>(), level / name.get<std::string>(), fs::copy_options::recursive);
  }
  fs::copy(capture / first, level / "map9", fs::copy_options::recursive);
  fs::remove(level / "map9/run.txt");
  const std::string two =
      std::string(VANTOREL_MAP_BINARY) + " build --force --quiet " + level.string() + " -o " + twoCaptures.string();
  ASSERT_EQ(std::system(two.c_str()), 0) << two;
  std::ifstream twoFile(twoCaptures / "map.json");
  EXPECT_EQ(nlohmann::json::parse(twoFile)["pyramids"].size(), 2u);
}

}  // namespace
