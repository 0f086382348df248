// Runs the built tool on small captures of the simulated ground, as a user
// would, and checks what it leaves.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>
#include <vips/vips8>

#include "page/manifest.h"
#include "support/test_capture.h"

namespace vmap {
namespace {
namespace fs = std::filesystem;

using maptest::ReadJson;
using maptest::RunTool;
using maptest::ToolRun;

// Each test gets a fresh scratch folder named after the test. The capture goes in scratch/MP_Sim,
// whose name the manifest reports as the level, and the build writes to scratch/out.
class BuildTest : public testing::Test {
 protected:
  void SetUp() override {
    scratch = maptest::FreshFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
    level = scratch / "MP_Sim";
    out = scratch / "out";
  }
  // withRun chooses whether the captures carry run.txt; each map's manifest source then reads
  // run.txt or info.txt.
  void WriteTwoLevels(bool withRun) { maptest::WriteTwoLevels(level, withRun); }
  fs::path scratch, level, out;
};

TEST_F(BuildTest, StitchesEveryLevelOnTheGroundAndCutsWebTiles) {
  for (const bool withRun : {false, true}) {
    // Both folders are cleared each round so the second variant starts from a fresh capture and a
    // new OUT, since a build into an existing OUT without --force exits 2.
    fs::remove_all(level);
    fs::remove_all(out);
    WriteTwoLevels(withRun);
    // PNG tiles are lossless, which allows the exact comparison of a zoom 1 tile with the stitched
    // image below.
    const ToolRun run = RunTool(level.string() + " --tile-format png -o " + out.string(), scratch);
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json manifest = ReadJson(out / "map.json");
    ASSERT_EQ(manifest["maps"].size(), 2u);
    EXPECT_EQ(manifest["level"], "MP_Sim");
    // Compact, one line, and the object map.js holds.
    const std::string text = maptest::ReadText(out / "map.json");
    // The first newline is the last character, so the manifest is a single line ending in a
    // newline; the absence of ": " means no space follows a key.
    EXPECT_EQ(text.find('\n'), text.size() - 1);
    EXPECT_EQ(text.find(": "), std::string::npos);
    // map.js must be the manifest text without its final newline, wrapped as an assignment and
    // closed with ";\n".
    EXPECT_EQ("window.VANTOREL_MAP = " + text.substr(0, text.size() - 1) + ";\n", maptest::ReadText(out / "map.js"));
    ASSERT_EQ(manifest["pyramids"].size(), 1u) << manifest.dump(2);
    EXPECT_EQ(manifest["pyramids"][0]["maps"], nlohmann::json({"map1", "map2"}));
    for (const auto& map : manifest["maps"]) {
      EXPECT_EQ(map["source"], withRun ? "run.txt" : "info.txt");
      maptest::ExpectImageMatchesGround(out, map);
    }
    // map1 is 144 px: zoom 0 needs one 256-px tile, zoom 1 (map2) four.
    EXPECT_TRUE(fs::exists(out / "tiles/0/0/0/0.png"));
    EXPECT_TRUE(fs::exists(out / "tiles/0/1/1/1.png"));
    EXPECT_FALSE(fs::exists(out / "tiles/0/1/2/0.png"));
    EXPECT_EQ(manifest["pyramids"][0]["minZoom"], 0);
    EXPECT_EQ(manifest["pyramids"][0]["maxZoom"], 1);
    // A web tile of zoom 1 is map2's pixels, not map1's enlarged.
    vips::VImage tile = vips::VImage::new_from_file((out / "tiles/0/1/0/0.png").c_str());
    vips::VImage stitched = vips::VImage::new_from_file((out / "map2.png").c_str());
    // The tile's first three bands are taken, dropping any alpha, and their largest absolute
    // difference from the top-left 256 by 256 of map2.png must be 0.
    EXPECT_EQ((tile.extract_band(0, vips::VImage::option()->set("n", 3)) - stitched.crop(0, 0, 256, 256)).abs().max(),
              0.0);
    for (const char* file : {"index.html", "map.js", "leaflet/leaflet.js", "leaflet/leaflet.css"}) {
      EXPECT_TRUE(fs::exists(out / file)) << file;
    }
  }
}

TEST_F(BuildTest, LeavesMissingTilesTransparentAndSaysSo) {
  WriteTwoLevels(false);
  fs::remove(level / "map1/grid_0_0.tga");
  // Even when quiet: -q silences progress, not problems.
  const ToolRun run = RunTool(level.string() + " -q -o " + out.string(), scratch);
  // Built, and said to be incomplete.
  ASSERT_EQ(run.status, 1) << run.err;
  // The missing tile is named even under -q, and the build exits 1 rather than 0.
  EXPECT_NE(run.err.find("map1: missing grid_0_0.tga"), std::string::npos) << run.err;
  vips::VImage image = vips::VImage::new_from_file((out / "map1.png").c_str());
  ASSERT_EQ(image.bands(), 4);
  // Row 0, column 0 is the bottom-right tile.
  EXPECT_EQ(image.getpoint(143, 143)[3], 0.0);
  EXPECT_EQ(image.getpoint(95, 143)[3], 255.0);
  // The manifest names each missing file for its map.
  EXPECT_EQ(ReadJson(out / "map.json")["maps"][0]["missingTiles"], nlohmann::json({"grid_0_0.tga"}));
}

TEST_F(BuildTest, MakesTilesOpaqueUnlessAskedToKeepAlpha) {
  maptest::CaptureSetup setup;
  // The capture is written with alpha 77 so that the kept band can be checked for that exact
  // value.
  setup.alpha = 77;
  maptest::WriteCapture(level / "map1", setup);
  ASSERT_EQ(RunTool(level.string() + " -o " + out.string(), scratch).status, 0);
  // By default the stitched PNG has three bands, because alpha is dropped.
  EXPECT_EQ(vips::VImage::new_from_file((out / "map1.png").c_str()).bands(), 3);
  // --force is needed because OUT now holds the previous build; --keep-alpha keeps the fourth band
  // and its value of 77.
  ASSERT_EQ(RunTool(level.string() + " -o " + out.string() + " --force --keep-alpha", scratch).status, 0);
  vips::VImage image = vips::VImage::new_from_file((out / "map1.png").c_str());
  ASSERT_EQ(image.bands(), 4);
  EXPECT_EQ(image.getpoint(5, 5)[3], 77.0);
}

TEST_F(BuildTest, SkipsAFolderItCannotBuildWithOneLineAndBuildsTheRest) {
  struct Case {
    const char* what;
    // damage is a lambda without captures, so it converts to a plain function pointer.
    void (*damage)(const fs::path& map);
    const char* expected;
  };
  // Each case breaks map2 in one way; the expected text is the part of the skip message that names
  // the cause.
  const Case cases[] = {
      {"truncated tile", [](const fs::path& map) { fs::resize_file(map / "grid_1_1.tga", 500); },
       "grid_1_1.tga: pixel data cut short"},
      {"not a TGA", [](const fs::path& map) { std::ofstream(map / "grid_0_2.tga") << "GIF89a......................"; },
       "grid_0_2.tga: not an uncompressed"},
      {"garbage info.txt", [](const fs::path& map) { std::ofstream(map / "info.txt") << "600\n3\nabc\n"; },
       "info.txt: line 3: cell size \"abc\""},
      {"no tiles at all",
       [](const fs::path& map) {
         for (const auto& entry : fs::directory_iterator(map)) {
           if (entry.path().extension() == ".tga") fs::remove(entry.path());
         }
       },
       "map2: no tile to build from"},
      {"a centre moved by a cell",
       [](const fs::path& map) {
         std::string info = maptest::ReadText(map / "info.txt");
         const std::size_t second = info.find('|') + 1;
         // Overwrites the first value after the first '|', up to the next space, with 1000. The
         // tool reports that value as row 0 column 1's centre and refuses the folder.
         info.replace(second, info.find(' ', second) - second, "1000");
         std::ofstream(map / "info.txt", std::ios::binary) << info;
       },
       "map2: info.txt row 0 column 1 centre 1000 "},
  };
  for (const Case& c : cases) {
    fs::remove_all(level);
    fs::remove_all(out);
    // The capture is rebuilt for each case so that only that case's damage is present.
    WriteTwoLevels(false);
    c.damage(level / "map2");
    const ToolRun run = RunTool(level.string() + " -o " + out.string(), scratch);
    EXPECT_EQ(run.status, 1) << c.what;
    // The skip line names the folder followed by ": ", and then the cause checked on the next
    // line.
    EXPECT_NE(run.err.find("skipping " + (level / "map2").string() + ": "), std::string::npos)
        << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(c.expected), std::string::npos) << c.what << ": " << run.err;
    // map1 is built all the same, and only map1.
    ASSERT_TRUE(fs::exists(out / "map.json")) << c.what;
    const nlohmann::json manifest = ReadJson(out / "map.json");
    // map1 is still built and is the only map, so one bad folder costs only that folder.
    ASSERT_EQ(manifest["maps"].size(), 1u) << c.what;
    EXPECT_EQ(manifest["maps"][0]["name"], "map1") << c.what;
    maptest::ExpectNoLeftovers(scratch);
  }

  // Nothing buildable at all: nothing at OUT either.
  fs::remove_all(level);
  fs::remove_all(out);
  WriteTwoLevels(false);
  // With both info.txt files unreadable, no map can be built; the build exits 1 and creates no
  // OUT.
  std::ofstream(level / "map1" / "info.txt") << "garbage";
  std::ofstream(level / "map2" / "info.txt") << "garbage";
  const ToolRun run = RunTool(level.string() + " -o " + out.string(), scratch);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("holds no map folder that can be built"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(out));
  maptest::ExpectNoLeftovers(scratch);
}

TEST_F(BuildTest, ReplacesOnlyItsOwnBuildWhenForced) {
  WriteTwoLevels(false);
  fs::create_directories(out);
  std::ofstream(out / "mine.txt") << "keep";
  // An existing OUT without --force is refused with status 2.
  EXPECT_EQ(RunTool(level.string() + " -o " + out.string(), scratch).status, 2);
  // A folder vantorel-map did not build is never replaced, --force or not.
  const ToolRun foreign = RunTool(level.string() + " -o " + out.string() + " --force", scratch);
  EXPECT_EQ(foreign.status, 2);
  // Even with --force, a folder holding files the tool did not build is kept, and mine.txt
  // survives.
  EXPECT_NE(foreign.err.find("is not a folder vantorel-map built"), std::string::npos) << foreign.err;
  EXPECT_TRUE(fs::exists(out / "mine.txt"));

  fs::remove_all(out);
  ASSERT_EQ(RunTool(level.string() + " -o " + out.string(), scratch).status, 0);
  // A second plain build to the tool's own OUT is also refused. With --force the OUT is replaced
  // whole, so a file added since the last build is gone.
  EXPECT_EQ(RunTool(level.string() + " -o " + out.string(), scratch).status, 2);
  std::ofstream(out / "extra.txt") << "from the last build";
  ASSERT_EQ(RunTool(level.string() + " -o " + out.string() + " --force", scratch).status, 0);
  EXPECT_FALSE(fs::exists(out / "extra.txt"));
  EXPECT_TRUE(fs::exists(out / "map.json"));

  // Nor a file or a link, even to one of its own builds.
  const fs::path file = scratch / "file-out";
  std::ofstream(file) << "a file";
  const fs::path link = scratch / "link-out";
  fs::create_directory_symlink(out, link);
  for (const fs::path& target : {file, link}) {
    const ToolRun run = RunTool(level.string() + " -o " + target.string() + " --force", scratch);
    EXPECT_EQ(run.status, 2) << target;
    // symlink_status looks at the path itself, so after each refused run the link still exists as
    // a link and the file still exists as a file.
    EXPECT_TRUE(fs::exists(fs::symlink_status(target))) << target;
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(maptest::ReadText(file), "a file");
  maptest::ExpectNoLeftovers(scratch);
}

TEST_F(BuildTest, UsageErrorsExitTwo) {
  WriteTwoLevels(false);
  // Each argument set is a usage error: the command alone, an unknown command, an empty -o, both
  // trust options together, a missing input, and an output whose parent folder does not exist.
  // None of them may create OUT.
  for (const std::string& arguments : {std::string("build"), std::string("frobnicate"), level.string() + " -o ''",
                                       level.string() + " -o " + out.string() + " --trust-run-file --trust-info",
                                       (scratch / "nowhere").string() + " -o " + out.string(),
                                       level.string() + " -o " + (scratch / "no-such-folder" / "out").string()}) {
    const ToolRun run = RunTool(arguments, scratch);
    EXPECT_EQ(run.status, 2) << arguments << ": " << run.err;
    EXPECT_FALSE(fs::exists(out)) << arguments;
  }
}

// Walks the folder tree and sums the sizes of the regular files with the given extension. files is
// reset to 0 and then set to their count, so each call counts afresh.
std::uintmax_t FolderBytes(const fs::path& folder, const std::string& extension, int& files) {
  std::uintmax_t bytes = 0;
  files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == extension) {
      bytes += entry.file_size();
      ++files;
    }
  }
  return bytes;
}

// Mean absolute difference of two same-sized RGB(A) images over RGB.
double MeanDifference(vips::VImage a, vips::VImage b) {
  const auto rgb = [](vips::VImage image) { return image.extract_band(0, vips::VImage::option()->set("n", 3)); };
  // The bands are cast to int before subtracting; the absolute differences are then averaged over
  // all pixels and the three bands.
  return (rgb(a).cast(VIPS_FORMAT_INT) - rgb(b).cast(VIPS_FORMAT_INT)).abs().avg();
}

TEST_F(BuildTest, WritesWebTilesInTheAskedFormatAndSaysWhichInTheManifest) {
  struct Case {
    const char* arguments;
    const char* format;
    const char* extension;
    int quality;        // 0: none in the manifest
    double mostChange;  // mean difference from the stitched pixels
  };
  // The lossy formats may shift pixels by a mean of up to 4 levels, while PNG must match exactly.
  // A quality of 0 marks PNG, whose manifest tileQuality must be null.
  const Case cases[] = {
      {"", "jpeg", ".jpg", kDefaultTileQuality, 4.0},
      {"--tile-format webp --tile-quality 90", "webp", ".webp", 90, 4.0},
      {"--tile-format png", "png", ".png", 0, 0.0},
  };
  WriteTwoLevels(true);
  // A missing tile: transparent in the PNG and WebP tiles, the page's grey
  // in JPEG, which has no alpha.
  fs::remove(level / "map2/grid_0_0.tga");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    fs::remove_all(out);
    const ToolRun run = RunTool(level.string() + " -q " + c.arguments + " -o " + out.string(), scratch);
    // The missing tile makes the exit status 1; the maps are still built.
    ASSERT_EQ(run.status, 1) << run.err;
    const nlohmann::json manifest = ReadJson(out / "map.json");
    EXPECT_EQ(manifest["tileFormat"], c.format);
    EXPECT_EQ(manifest["tileExtension"], c.extension);
    EXPECT_EQ(manifest["tileQuality"], c.quality == 0 ? nlohmann::json(nullptr) : nlohmann::json(c.quality));
    int files = 0;
    FolderBytes(out / "tiles", c.extension, files);
    // Only the count is used here; FolderBytes' byte total is ignored.
    EXPECT_GE(files, 1 + 3) << "zoom 0 one tile, zoom 1 four (or three and a blank)";
    int others = 0;
    for (const char* other : {".png", ".jpg", ".webp"}) {
      // Each other extension is counted in turn. Because FolderBytes resets the count, each
      // expectation sees only that extension, and on the skipped asked extension others keeps its
      // last value, already checked to be 0.
      if (std::string(other) != c.extension) FolderBytes(out / "tiles", other, others);
      EXPECT_EQ(others, 0) << other;
    }
    // The stitched image stays a lossless PNG.
    vips::VImage stitched = vips::VImage::new_from_file((out / "map2.png").c_str());
    vips::VImage tile = vips::VImage::new_from_file((out / ("tiles/0/1/0/0" + std::string(c.extension))).c_str());
    // The comparison covers the top-left 200 by 200, which lies inside map2's present tiles and
    // stays clear of the missing one that starts at 240.
    EXPECT_LE(MeanDifference(tile.crop(0, 0, 200, 200), stitched.crop(0, 0, 200, 200)), c.mostChange);
    // Row 0, column 0 is map2's bottom-right tile, pixels 240 to 287.
    const std::vector<double> missing = tile.getpoint(250, 250);
    if (std::string(c.format) == "jpeg") {
      ASSERT_EQ(tile.bands(), 3);
      // JPEG has no alpha, so the missing tile is filled with grey near 32 in each band, within 3
      // to allow for compression.
      for (int band = 0; band < 3; ++band) EXPECT_NEAR(missing[band], 32.0, 3.0) << band;
    } else {
      ASSERT_EQ(tile.bands(), 4);
      EXPECT_EQ(missing[3], 0.0);
    }
  }
}

TEST_F(BuildTest, TileQualityAndPngFiltersChangeTheBytes) {
  WriteTwoLevels(false);
  // Each call rebuilds OUT from nothing and returns the tile bytes, so each comparison below sets
  // two fresh builds against each other.
  const auto tileBytes = [&](const std::string& arguments, const char* extension) {
    fs::remove_all(out);
    const ToolRun run = RunTool(level.string() + " -q " + arguments + " -o " + out.string(), scratch);
    EXPECT_EQ(run.status, 0) << arguments << ": " << run.err;
    int files = 0;
    return FolderBytes(out / "tiles", extension, files);
  };
  // A lower quality must give fewer bytes, for JPEG and for WebP.
  EXPECT_LT(tileBytes("--tile-quality 30", ".jpg"), tileBytes("--tile-quality 95", ".jpg"));
  EXPECT_LT(tileBytes("--tile-format webp --tile-quality 30", ".webp"),
            tileBytes("--tile-format webp --tile-quality 95", ".webp"));
  // The same pixels without row filters take more bytes than the tool's.
  const std::uintmax_t filtered = tileBytes("--tile-format png", ".png");
  std::uintmax_t unfiltered = 0;
  // Each PNG tile the tool wrote is re-encoded in memory with the same compression level and
  // filter value 0x08, and only the resulting sizes are summed.
  for (const auto& entry : fs::recursive_directory_iterator(out / "tiles")) {
    if (entry.path().extension() != ".png") continue;
    vips::VImage tile = vips::VImage::new_from_file(entry.path().c_str());
    void* buffer = nullptr;
    std::size_t size = 0;
    tile.write_to_buffer(".png", &buffer, &size,
                         vips::VImage::option()->set("compression", kPngCompression)->set("filter", 0x08));
    // write_to_buffer hands back memory that the caller must free with g_free.
    g_free(buffer);
    unfiltered += size;
  }
  EXPECT_LT(filtered, unfiltered);
}

TEST_F(BuildTest, RefusesTileOptionsThatMeanNothing) {
  WriteTwoLevels(false);
  // PNG takes no quality, gif is no tile format, 0 and 101 fall outside the accepted qualities,
  // and "high" is not a number. Each must be refused with status 2 before OUT is made.
  for (const char* arguments : {"--tile-format png --tile-quality 80", "--tile-format gif", "--tile-quality 0",
                                "--tile-quality 101", "--tile-quality high"}) {
    const ToolRun run = RunTool(level.string() + " " + arguments + " -o " + out.string(), scratch);
    EXPECT_EQ(run.status, 2) << arguments << ": " << run.err;
    EXPECT_FALSE(fs::exists(out)) << arguments;
  }
}

TEST_F(BuildTest, GivesTheOutputTheModesOfTheUmask) {
  WriteTwoLevels(false);
  for (const int mask : {022, 002, 077}) {
    SCOPED_TRACE(mask);
    fs::remove_all(out);
    // The mask is printed as two octal digits for the shell's umask: 022 is 18, giving "2" and
    // "2", and 077 is 63, giving "7" and "7".
    const std::string line = "sh -c 'umask " + std::to_string(mask / 8) + std::to_string(mask % 8) + " && " +
                             VANTOREL_MAP_BINARY + " build -q " + level.string() + " -o " + out.string() + "'";
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
    for (const char* path : {"", "tiles", "tiles/0/1", "leaflet"}) {
      struct stat info {};
      ASSERT_EQ(::stat((out / path).c_str(), &info), 0) << path;
      // Folders must get 0777 less the mask and files 0666 less it, so with 022 folders get 0755
      // and files 0644.
      EXPECT_EQ(info.st_mode & 07777, 0777u & ~static_cast<unsigned>(mask)) << "folder " << path;
    }
    for (const char* path : {"map.json", "index.html", "map1.png", "tiles/0/1/0/0.jpg", "leaflet/leaflet.js"}) {
      struct stat info {};
      ASSERT_EQ(::stat((out / path).c_str(), &info), 0) << path;
      EXPECT_EQ(info.st_mode & 07777, 0666u & ~static_cast<unsigned>(mask)) << "file " << path;
    }
  }
}

TEST_F(BuildTest, PutsMarkersTheLevelAndTheCaptureTimeInTheManifest) {
  WriteTwoLevels(true);
  // 2026-01-02 03:04:05 UTC
  const auto when = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1767323045)));
  fs::last_write_time(level / "map1/run.txt", when);
  // info.txt is five hours later than run.txt, and the expected captured time matches run.txt's,
  // so run.txt's time is the one used.
  fs::last_write_time(level / "map1/info.txt", when + std::chrono::hours(5));
  // The CSV uses CRLF line ends, a quoted label holding a comma and doubled quotes, and empty kind
  // and colour fields, which the manifest leaves out.
  const fs::path markers = scratch / "markers.csv";
  // Kinds and colours pass through; a marker outside every map is named
  // and the build goes on.
  std::ofstream(markers) << "x,z,label,kind,color\r\n-10.5,150,\"Gate, \"\"north\"\"\",gate,#1f77b4\r\n"
                            "3,4,<b>x</b>,,\r\n5000,5000,Far away,camp,\r\n";
  ToolRun run = RunTool(level.string() + " -q --markers " + markers.string() + " -o " + out.string(), scratch);
  ASSERT_EQ(run.status, 0) << run.err;
  // Markers are numbered from 1 in file order, so the third data row is marker 3. It lies outside
  // every map, so it is named, and the build still exits 0.
  EXPECT_NE(run.err.find("markers.csv: marker 3 (\"Far away\") at 5000, 5000 lies outside every map"),
            std::string::npos)
      << run.err;
  // Marker 1 lies inside a map, so no line names it.
  EXPECT_EQ(run.err.find("marker 1 "), std::string::npos) << run.err;
  nlohmann::json manifest = ReadJson(out / "map.json");
  EXPECT_EQ(manifest["level"], "MP_Sim");
  EXPECT_EQ(manifest["maps"][0]["captured"], "2026-01-02T03:04:05Z");
  EXPECT_EQ(manifest["markers"], nlohmann::json::parse(R"([
      {"x": -10.5, "z": 150, "label": "Gate, \"north\"", "kind": "gate", "color": "#1f77b4"},
      {"x": 3, "z": 4, "label": "<b>x</b>"},
      {"x": 5000, "z": 5000, "label": "Far away", "kind": "camp"}])"));

  // One map folder: the level is its parent; without run.txt, info.txt's time.
  fs::remove(level / "map2/run.txt");
  // Without run.txt, map2's captured time comes from info.txt, which is set to the same instant.
  fs::last_write_time(level / "map2/info.txt", when);
  fs::remove_all(out);
  // When a single map folder is the input, the level name comes from its parent.
  run = RunTool((level / "map2").string() + " -q -o " + out.string(), scratch);
  ASSERT_EQ(run.status, 0) << run.err;
  manifest = ReadJson(out / "map.json");
  EXPECT_EQ(manifest["level"], "MP_Sim");
  EXPECT_EQ(manifest["maps"][0]["captured"], "2026-01-02T03:04:05Z");
  // Without --markers, markers is an empty array rather than absent.
  EXPECT_EQ(manifest["markers"], nlohmann::json::array());

  // A markers file that does not add up stops the build before anything is
  // left at OUT, and says where.
  fs::remove_all(out);
  std::ofstream(markers) << "x,z,label\n1,2,ok\n3,four,bad\n";
  run = RunTool(level.string() + " -q --markers " + markers.string() + " -o " + out.string(), scratch);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("markers.csv: line 3, marker 2: \"z\" is not a number"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(out));
}

// A label's control characters reach the terminal escaped, never as they
// are: ESC would clear it, a NUL would cut the line.
TEST_F(BuildTest, ShowsControlCharactersOfALabelEscaped) {
  WriteTwoLevels(true);
  const fs::path markers = scratch / "markers.json";
  std::ofstream(markers) << R"([{"x": 5000, "z": 0, "label": "\u001b[2J\u001b[Hgone"},)"
                            R"( {"x": 6000, "z": 0, "label": "cut\u0000here"}])";
  // Both markers lie outside every map, so their labels are printed on err.
  const ToolRun run = RunTool(level.string() + " -q --markers " + markers.string() + " -o " + out.string(), scratch);
  ASSERT_EQ(run.status, 0) << run.err;
  // ESC reaches err as \x1B and NUL as \x00, with the rest of each label kept.
  EXPECT_NE(run.err.find("marker 1 (\"\\x1B[2J\\x1B[Hgone\") at 5000, 0 lies outside every map\n"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("marker 2 (\"cut\\x00here\") at 6000, 0 lies outside every map\n"), std::string::npos)
      << run.err;
  // Every byte of err must be 0x20 or above, or else a newline.
  for (const char c : run.err) {
    EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << "a raw control character " << int(c);
  }
}

}  // namespace
}  // namespace vmap
