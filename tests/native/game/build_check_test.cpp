// The build check: a fixed address outside the game's image, without the
// access the library needs, other bytes at the patch site or an opening the
// detour engine cannot move each give the one line naming it; the stand-in
// game, laid out like our build, passes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/platform.h"
#include "game/build_check.h"
#include "game/game_build.h"
#include "support/fake_game.h"
#include "support/log_capture.h"
#include "support/scoped_platform.h"

namespace {

// A game image and pages without access, as the test sets them.
struct FakeMemory {
  // These are the bounds FakeImage reports. A test narrows imageEnd to put fixed addresses outside
  // the image, and the message then quotes the narrowed range, e.g. "(0x400000 to 0x2000000)".
  game::Address imageBegin = 0x00400000;
  game::Address imageEnd = 0x02400000;
  // These are the page bases FakeAccess reports as unreadable or not executable. A test sets one
  // to the page of a fixed address and puts it back to 0 before setting the next.
  game::Address unreadablePage = 0;
  game::Address notExecutablePage = 0;
};
// Points at the running fixture's m_memory from SetUp to TearDown, because the platform hooks are
// plain function pointers and carry no context of their own.
FakeMemory* g_memory = nullptr;

// Always succeeds, with whatever bounds the test has set at that moment.
bool FakeImage(game::Address* begin, game::Address* end) {
  *begin = g_memory->imageBegin;
  *end = g_memory->imageEnd;
  return true;
}

bool FakeAccess(game::Address address, MemoryAccess* access) {
  // Clearing the low 12 bits makes every address on the same 4096-byte page match. For example,
  // CameraRoot 0x2384D78 gives 0x2384000, which is what the test stores.
  const game::Address page = address & ~0xFFFu;
  access->readable = page != g_memory->unreadablePage;
  // An unreadable page is also reported as not executable, so the readable check is the one that
  // fires for it.
  access->executable = access->readable && page != g_memory->notExecutablePage;
  return true;
}

class BuildCheckTest : public ::testing::Test {
 protected:
  // Routes the platform's image and access queries to this fixture's FakeMemory.
  void SetUp() override {
    g_memory = &m_memory;
    g_platform.mainImage = &FakeImage;
    g_platform.queryAccess = &FakeAccess;
  }
  void TearDown() override { g_memory = nullptr; }

  // Returns "" when FindBuildMismatch returns true, as it does for the passing build; otherwise it
  // returns the one line DescribeMismatch builds from the filled BuildMismatch.
  std::string Mismatch() {
    game::BuildMismatch mismatch;
    if (game::FindBuildMismatch(&mismatch)) return "";
    return game::DescribeMismatch(mismatch);
  }

  FakeMemory m_memory;
  FakeGame m_game;
  LogCapture m_log;
  ScopedPlatform m_platform;
};

TEST_F(BuildCheckTest, OurBuildPasses) {
  EXPECT_EQ(Mismatch(), "");
  EXPECT_TRUE(game::CheckGameBuild());
  EXPECT_EQ(m_log.Text(), "");
}

TEST_F(BuildCheckTest, OtherBytesAtThePatchSiteAreNamedWithBothByteRuns) {
  const std::uint8_t other[4] = {0x8B, 0x44, 0x24, 0x08};
  // Writes straight into the game's memory through ToPointer. The logged line then carries the
  // expected run and the found run as spaced uppercase hex.
  std::memcpy(game::ToPointer(game::address::FreeCameraPatchSite), other, 4);
  EXPECT_FALSE(game::CheckGameBuild());
  EXPECT_EQ(m_log.Lines(), std::vector<std::string>{"This game build is not supported: the free-camera patch site at "
                                                    "0x1065540: expected 8A 44 8A 08, found 8B 44 24 08"});
}

struct OpeningCase {
  const char* what;
  game::Address function;
  std::vector<std::uint8_t> opening;
};

// Only the " at 0x...: " part and the fixed phrase are checked, not the bytes found, so the same
// checks serve every opening.
TEST_F(BuildCheckTest, OpeningsTheDetourEngineCannotMoveAreRefused) {
  const OpeningCase cases[] = {
      {"a short jump first", game::address::CameraUpdate, {0xEB, 0x00, 0x55, 0x8B, 0xEC}},
      {"a return within the patch", game::address::VisualEnvUpdate, {0x33, 0xC0, 0xC3, 0xCC, 0xCC}},
      {"a trap", game::address::CameraUpdate, {0xCC, 0xCC, 0xCC, 0xCC, 0xCC}},
  };
  for (const OpeningCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeGame fresh;
    std::memcpy(game::ToPointer(c.function), c.opening.data(), c.opening.size());
    const std::string line = Mismatch();
    char where[32];
    // %X prints uppercase hex without leading zeros, which is the form the line uses.
    std::snprintf(where, sizeof where, " at 0x%X: ", c.function);
    EXPECT_NE(line.find(where), std::string::npos) << line;
    EXPECT_NE(line.find("expected code the detour engine can move, found"), std::string::npos) << line;
  }
}

TEST_F(BuildCheckTest, FixedAddressesOutsideTheImageOrWithoutAccessAreRefused) {
  // The three causes are set one at a time, and each is undone before the next, so each message
  // can name only one cause.
  m_memory.imageEnd = 0x02000000;  // the roots lie above it
  EXPECT_EQ(Mismatch(),
            "This game build is not supported: RendererRoot at 0x23577D4: expected readable memory in the game's "
            "image, found an address outside the image (0x400000 to 0x2000000)");
  m_memory.imageEnd = 0x02400000;
  m_memory.unreadablePage = game::address::CameraRoot & ~0xFFFu;
  EXPECT_EQ(Mismatch(),
            "This game build is not supported: CameraRoot at 0x2384D78: expected readable memory in the game's "
            "image, found memory that cannot be read");
  m_memory.unreadablePage = 0;
  // This page still reads, so the failure moves on to the executable check.
  m_memory.notExecutablePage = game::address::DebugDrawerLine & ~0xFFFu;
  EXPECT_EQ(Mismatch(),
            "This game build is not supported: the debug drawer's line at 0x4B9980: expected executable code in the "
            "game's image, found memory that cannot be executed");
}

// PatchSiteHolds is given the bytes expected at the site. With the other byte run it fails and
// logs what is actually there.
TEST_F(BuildCheckTest, PatchSiteHoldsComparesTheFourBytesAboutToBeReplaced) {
  EXPECT_TRUE(game::PatchSiteHolds(game::value::kFreeCameraOffBytes));
  EXPECT_EQ(m_log.Text(), "");
  EXPECT_FALSE(game::PatchSiteHolds(game::value::kFreeCameraOnBytes));
  EXPECT_EQ(m_log.Lines(), std::vector<std::string>{"This game build is not supported: the free-camera patch site at "
                                                    "0x1065540: expected 90 90 90 90, found 8A 44 8A 08"});
}

}  // namespace
