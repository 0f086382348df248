/*
 * Tests InstallHooks and SwapVirtualSlot against a detour engine built from three functions that
 * record each call, plus a memory-protection hook that records each change. SetUp builds a
 * renderer whose swap chain points at a 16-entry table of virtual functions. The Present entry
 * holds kGamePresent and every other entry holds 0x00C00000 plus its index. InstallHooks is
 * expected to initialize the engine, then create and enable each of the two detours in turn, save
 * the game's Present in g_savedPresent, and only then swap the Present entry for the Present
 * detour. The fakes let any step fail on demand, and each failure must log one line in the error
 * colour.
 */
#include "game/hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/platform.h"
#include "detour/detour_status.h"
#include "game/game_build.h"
#include "support/fake_game.h"
#include "support/log_capture.h"
#include "support/scoped_platform.h"

namespace {

using game::Address;

// These detour addresses reach the engine through g_hookDetours. The engine fakes never run them;
// they only appear in the recorded calls.
constexpr Address kCameraDetour = 0x00A00010;
constexpr Address kVisualEnvDetour = 0x00A00020;
constexpr Address kPresentDetour = 0x00A00030;
// This is the Present entry's original value, which must end up in g_savedPresent.
constexpr Address kGamePresent = 0x00B00000;

// A detour engine that records its calls and answers as told.
struct FakeEngine {
  Result initializeResult;
  // Targets for which FakeCreate fails with kUnsupportedFunction and leaves the trampoline
  // unwritten.
  std::vector<Address> createFails;
  std::vector<Address> enableFails;
  // What enabling a hook of enableFails gives.
  Result enableFailure;
  // Each call in order as text, with target and detour in hex, e.g. "create 11A4560 A00010".
  std::vector<std::string> calls;
  // The trampoline pointer each create was given, so a test can check which global each detour
  // fills.
  std::vector<Address*> trampolineVariables;
};
FakeEngine* g_engine = nullptr;

// Uppercase hex with no prefix or leading zeros, so 0x00A00010 gives "A00010".
std::string Hex(Address value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

Result FakeInitialize() {
  g_engine->calls.push_back("initialize");
  return g_engine->initializeResult;
}
// The call is recorded before the failure check, so a failed create still shows in calls. On
// success the trampoline becomes target + 0x1000000, e.g. 0x11A4560 gives 0x21A4560.
Result FakeCreate(Address target, Address detour, Address* trampoline) {
  g_engine->calls.push_back("create " + Hex(target) + " " + Hex(detour));
  g_engine->trampolineVariables.push_back(trampoline);
  for (const Address failing : g_engine->createFails) {
    if (failing == target)
      return detour::Failure(detour::kUnsupportedFunction, "decoding the instruction at " + Hex(target));
  }
  *trampoline = target + 0x1000000;
  return Result();
}
Result FakeEnable(Address target) {
  g_engine->calls.push_back("enable " + Hex(target));
  for (const Address failing : g_engine->enableFails) {
    if (failing == target) return g_engine->enableFailure;
  }
  return Result();
}

// savedPresentThen is g_savedPresent as it stood at the moment of the protect call. This lets a
// test prove the saved value was stored before the table entry changed.
struct ProtectRecord {
  Address address;
  std::uint32_t protection;
  Address savedPresentThen;
};
struct FakeMemory {
  std::vector<ProtectRecord> calls;
  bool refuse = false;
};
FakeMemory* g_memory = nullptr;

// The size is ignored. When refuse is set, the call is still recorded but *previous is left
// unwritten.
Result FakeProtect(Address address, std::uint32_t, std::uint32_t protection, std::uint32_t* previous) {
  g_memory->calls.push_back({address, protection, g_savedPresent.load()});
  if (g_memory->refuse) return SystemFailure(kErrorAccessDenied, "changing the protection");
  *previous = 0x04;  // read-write, as a table of virtual functions sits in data
  return Result();
}

class HooksTest : public ::testing::Test {
 protected:
  // Every global is reset here, so no trampoline or saved Present carries over from an earlier
  // test.
  void SetUp() override {
    g_engine = &m_engine;
    g_memory = &m_memory;
    g_platform.protectMemory = &FakeProtect;
    g_hookEngine = {&FakeInitialize, &FakeCreate, &FakeEnable};
    g_hookDetours = {kCameraDetour, kVisualEnvDetour, kPresentDetour};
    g_cameraUpdateTrampoline = 0;
    g_visualEnvUpdateTrampoline = 0;
    g_savedPresent.store(0);

    // The chain is renderer, then the swap chain at RendererSwapChain, whose first word points to
    // the table, then the entry at kPresentEntry; each entry is 4 bytes.
    m_renderer = m_game.Allocate(512);
    m_swapChain = m_game.Allocate(16);
    m_table = m_game.Allocate(64);
    for (int i = 0; i < 16; ++i) m_game.Set<Address>(m_table + i * 4, 0x00C00000 + i);
    m_game.Set<Address>(m_table + game::kPresentEntry * 4, kGamePresent);
    m_game.Set<Address>(m_swapChain, m_table);
    m_game.Set<Address>(m_renderer + game::offset::RendererSwapChain, m_swapChain);
    m_game.SetRoot(game::address::RendererRoot, m_renderer);
  }
  void TearDown() override {
    g_hookEngine = {};
    g_hookDetours = {};
    g_savedPresent.store(0);
  }

  // Reads the Present entry as the table holds it now.
  Address PresentEntry() const { return m_game.Get<Address>(m_table + game::kPresentEntry * 4); }

  FakeGame m_game;
  FakeEngine m_engine;
  FakeMemory m_memory;
  Address m_renderer = 0, m_swapChain = 0, m_table = 0;
  ScopedPlatform m_platform;
};

TEST_F(HooksTest, InstallCreatesBothDetoursAndReplacesPresent) {
  LogCapture log;
  InstallHooks();

  const std::vector<std::string> expected = {
      "initialize", "create 11A4560 A00010", "enable 11A4560", "create 1791F30 A00020", "enable 1791F30",
  };
  EXPECT_EQ(expected, m_engine.calls);
  ASSERT_EQ(2u, m_engine.trampolineVariables.size());
  EXPECT_EQ(&g_cameraUpdateTrampoline, m_engine.trampolineVariables[0]);
  EXPECT_EQ(&g_visualEnvUpdateTrampoline, m_engine.trampolineVariables[1]);
  // The camera trampoline, 0x11A4560 + 0x1000000 = 0x21A4560, shows FakeCreate wrote through the
  // pointer it was given.
  EXPECT_EQ(0x11A4560u + 0x1000000u, g_cameraUpdateTrampoline);

  EXPECT_EQ(kPresentDetour, PresentEntry());
  EXPECT_EQ(kGamePresent, g_savedPresent.load());
  // Entries 7 and 9 keep their values, so nothing but the Present entry changed.
  EXPECT_EQ(0x00C00007u, m_game.Get<Address>(m_table + 7 * 4));
  EXPECT_EQ(0x00C00009u, m_game.Get<Address>(m_table + 9 * 4));
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(HooksTest, SavedPresentIsInPlaceBeforeTheEntryChanges) {
  InstallHooks();
  // The protection is lifted just before the store and put back right after.
  ASSERT_EQ(2u, m_memory.calls.size());
  // The first protect call targets exactly the Present entry. Because savedPresentThen already
  // equals kGamePresent there, the save came first.
  EXPECT_EQ(m_table + game::kPresentEntry * 4, m_memory.calls[0].address);
  EXPECT_EQ(kPageExecuteReadWrite, m_memory.calls[0].protection);
  EXPECT_EQ(kGamePresent, m_memory.calls[0].savedPresentThen);
  // The second call puts back the 0x04 that FakeProtect reported as the previous protection.
  EXPECT_EQ(0x04u, m_memory.calls[1].protection);
}

// Once initialization fails, nothing else runs: only "initialize" is recorded, the table is
// unchanged, and no protection is touched.
TEST_F(HooksTest, FailedInitializationIsLoggedAndHooksNothing) {
  m_engine.initializeResult = detour::Failure(detour::kOutOfMemory, "initializing the detour engine");
  LogCapture log;
  InstallHooks();
  EXPECT_EQ((std::vector<std::string>{"Could not initialize the detour engine: out of memory"}), log.Lines());
  ASSERT_FALSE(log.Colours().empty());
  EXPECT_EQ(kLogColourError, log.Colours()[0]);
  EXPECT_EQ((std::vector<std::string>{"initialize"}), m_engine.calls);
  EXPECT_EQ(kGamePresent, PresentEntry());
  EXPECT_EQ(0u, g_savedPresent.load());
  EXPECT_TRUE(m_memory.calls.empty());
}

// A hook that cannot be created is not enabled; one that cannot be enabled is
// absent too. Either way one line names it, and the rest goes on.
TEST_F(HooksTest, AHookThatFailsIsNamedInOneLineAndTheRestGoesOn) {
  struct Case {
    const char* name;
    std::vector<Address> createFails;
    std::vector<Address> enableFails;
    Result enableFailure;
    std::vector<std::string> calls;
    std::vector<std::string> lines;
  };
  const std::vector<std::string> allCalls = {"initialize", "create 11A4560 A00010", "enable 11A4560",
                                             "create 1791F30 A00020", "enable 1791F30"};
  const Case cases[] = {
      {"camera hook not created",
       {game::address::CameraUpdate},
       {},
       {},
       {"initialize", "create 11A4560 A00010", "create 1791F30 A00020", "enable 1791F30"},
       {"Could not hook CameraUpdate: unsupported instruction"}},
      {"visual environment hook not enabled",
       {},
       {game::address::VisualEnvUpdate},
       detour::Failure(detour::kProtectionFailed, "enabling the hook"),
       allCalls,
       {"Could not hook VisualEnvUpdate: memory protection could not be changed"}},
      // The system's words follow the engine's; the step and code stay out
      // of the line.
      {"visual environment hook refused by the system",
       {},
       {game::address::VisualEnvUpdate},
       detour::SystemFailure(detour::kProtectionFailed, "making the hooked function writable", kErrorAccessDenied),
       allCalls,
       {"Could not hook VisualEnvUpdate: memory protection could not be changed: access is denied"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The engine is reset for each case, and the Present entry is restored, because the previous
    // case's InstallHooks replaced it.
    m_engine = {};
    m_engine.createFails = c.createFails;
    m_engine.enableFails = c.enableFails;
    m_engine.enableFailure = c.enableFailure;
    m_game.Set<Address>(m_table + game::kPresentEntry * 4, kGamePresent);
    LogCapture log;
    InstallHooks();
    EXPECT_EQ(c.calls, m_engine.calls);
    EXPECT_EQ(c.lines, log.Lines());
    for (std::uint16_t colour : log.Colours()) EXPECT_EQ(kLogColourError, colour);
    // Present is replaced whichever detour failed, since it does not go through the detour engine.
    EXPECT_EQ(kPresentDetour, PresentEntry());
  }
}

// With no swap chain, both detours are still installed (five calls) but nothing is saved. With no
// renderer at all, the Present entry stays as it was.
TEST_F(HooksTest, MissingSwapChainLeavesPresentAloneAndSaysSo) {
  m_game.Set<Address>(m_renderer + game::offset::RendererSwapChain, 0);
  LogCapture log;
  InstallHooks();
  EXPECT_EQ((std::vector<std::string>{"No swap chain: Present is not replaced"}), log.Lines());
  EXPECT_EQ(5u, m_engine.calls.size());
  EXPECT_EQ(0u, g_savedPresent.load());

  m_game.SetRoot(game::address::RendererRoot, 0);
  InstallHooks();
  EXPECT_EQ(kGamePresent, PresentEntry());
}

// Each swap returns the previous entry, so swapping back returns the value just written. A swap
// chain of 0 gives 0.
TEST_F(HooksTest, SwapVirtualSlotTwiceLeavesTheTableAsItWas) {
  const Address old = SwapVirtualSlot(m_swapChain, 0x12345678, 3);
  EXPECT_EQ(0x00C00003u, old);
  EXPECT_EQ(0x12345678u, m_game.Get<Address>(m_table + 3 * 4));
  EXPECT_EQ(0x12345678u, SwapVirtualSlot(m_swapChain, old, 3));
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(i == game::kPresentEntry ? kGamePresent : 0x00C00000u + i, m_game.Get<Address>(m_table + i * 4));
  }
  EXPECT_EQ(0u, SwapVirtualSlot(0, 0x12345678, 3));
}

// When protection is refused, SwapVirtualSlot returns the current entry without writing, and
// InstallHooks leaves Present in place.
TEST_F(HooksTest, RefusedProtectionLeavesTheTableAlone) {
  m_memory.refuse = true;
  EXPECT_EQ(0x00C00003u, SwapVirtualSlot(m_swapChain, 0x12345678, 3));
  EXPECT_EQ(0x00C00003u, m_game.Get<Address>(m_table + 3 * 4));

  InstallHooks();
  EXPECT_EQ(kGamePresent, PresentEntry());
}

}  // namespace
