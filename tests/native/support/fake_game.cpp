/*
 * Lays out a fake copy of the game's memory at its real low addresses, so code that reads 32-bit
 * game addresses works natively. Two fixed ranges are mapped once per process and are zeroed by
 * each FakeGame. Objects are bump-allocated from the second range, and a view or a level is built
 * by writing object addresses into the roots and at the game's offsets. Virtual game calls go to
 * static handlers that reach the live instance through s_current, so only the most recently
 * constructed FakeGame is served.
 */
#include "support/fake_game.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The fixed roots lie between these addresses in the game build.
constexpr game::Address kFixedBase = 0x00400000;
// The end is exclusive, so the fixed range is 0x02000000 bytes long.
constexpr game::Address kFixedEnd = 0x02400000;
// Objects: a further low range, still addressable with 32 bits.
constexpr game::Address kHeapBase = 0x30000000;
constexpr game::Address kHeapSize = 0x01000000;

// MAP_FIXED_NOREPLACE refuses to overlay an existing mapping. Any address other than the wanted
// one aborts, since game addresses must be usable as they are.
void MapOnce(game::Address base, game::Address size) {
  void* wanted = game::ToPointer(base);
  void* got = mmap(wanted, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (got != wanted) {
    std::fprintf(stderr, "fake game: cannot map 0x%X bytes at 0x%X\n", size, base);
    std::abort();
  }
}

// Set only after both ranges are mapped. The mappings stay for the rest of the process and are
// never unmapped.
bool g_mapped = false;

}  // namespace

FakeGame* FakeGame::s_current = nullptr;

FakeGame::FakeGame() {
  if (!g_mapped) {
    MapOnce(kFixedBase, kFixedEnd - kFixedBase);
    MapOnce(kHeapBase, kHeapSize);
    g_mapped = true;
  }
  // Zeroed on every construction, so no root or object from an earlier FakeGame is still visible.
  std::memset(game::ToPointer(kFixedBase), 0, kFixedEnd - kFixedBase);
  std::memset(game::ToPointer(kHeapBase), 0, kHeapSize);
  // The first object therefore lands at 0x30001000.
  m_next = kHeapBase + 0x1000;  // address 0x30000000 itself stays unused
  // The build's own code where the library looks before it writes: the
  // patch site's instruction and a compiler's opening at the hooked functions.
  std::memcpy(game::ToPointer(game::address::FreeCameraPatchSite), game::value::kFreeCameraOffBytes, 4);
  for (game::Address function : {game::address::CameraUpdate, game::address::VisualEnvUpdate}) {
    std::memcpy(game::ToPointer(function), kFrameOpening, sizeof kFrameOpening);
  }
  // The handlers installed below read s_current, so constructing a second FakeGame takes the calls
  // over from the first.
  s_current = this;
  game::g_gameCalls = {};
  game::g_gameCalls.virtualNoArgs = &CallVirtualNoArgs;
  game::g_gameCalls.virtualBoolBool = &CallVirtualBoolBool;
  game::g_gameCalls.virtualBool = &CallVirtualBool;
}

FakeGame::~FakeGame() {
  // Only the calls and s_current are cleared; the memory keeps its contents until the next
  // FakeGame zeroes it.
  game::g_gameCalls = {};
  s_current = nullptr;
}

game::Address FakeGame::Allocate(std::size_t bytes) {
  const game::Address address = m_next;
  // Sizes are rounded up to 16 bytes, so 1 byte takes 16 and 17 bytes take 32. A block that ends
  // exactly at the range's end is still allowed.
  m_next += static_cast<game::Address>((bytes + 15) & ~std::size_t{15});
  if (m_next > kHeapBase + kHeapSize) {
    std::fprintf(stderr, "fake game: out of object memory\n");
    std::abort();
  }
  return address;
}

game::Address FakeGame::AllocateString(const char* text) {
  // The length includes the terminator, so "map" takes 4 bytes and occupies 16.
  const std::size_t length = std::strlen(text) + 1;
  const game::Address address = Allocate(length);
  std::memcpy(game::ToPointer(address), text, length);
  return address;
}

int FakeGame::VirtualCallCount(game::Address object, int operation) const {
  const auto found = m_virtualCallCounts.find({object, operation});
  // A pair that was never called, or was called while counting was off, reads as 0.
  return found == m_virtualCallCounts.end() ? 0 : found->second;
}

FakeGame::View FakeGame::AddView(std::uint32_t screenWidth, std::uint32_t screenHeight) {
  View view{Allocate(256), Allocate(4096), Allocate(256)};
  // SetRoot overwrites the root, so a later AddView replaces the view that the renderer and camera
  // roots lead to.
  SetRoot(game::address::RendererRoot, view.renderer);
  SetRoot(game::address::CameraRoot, view.camera);
  SetVirtualResult(view.camera, game::offset::CameraViewSettingsOperation, view.viewSettings);
  SetScreen(view, screenWidth, screenHeight);
  return view;
}

void FakeGame::SetScreen(const View& view, std::uint32_t width, std::uint32_t height) {
  Set<std::uint32_t>(view.renderer + game::offset::RendererScreenWidth, width);
  Set<std::uint32_t>(view.renderer + game::offset::RendererScreenHeight, height);
}

FakeGame::Level FakeGame::LoadLevel(const char* levelPath, const char* shortName) {
  using namespace game;
  Level level{};
  level.gameContext = Allocate(64);
  level.levelContext = Allocate(256);
  level.sceneOwner = Allocate(64);
  // Large enough to hold the settings pointer written at LevelSceneSceneSettings.
  level.levelScene = Allocate(offset::LevelSceneSceneSettings + 16);
  level.sceneSettings = Allocate(128);
  level.settingsOwner = Allocate(1024);
  level.contextSettings = Allocate(128);
  level.distance = Allocate(64);
  level.levelObject = Allocate(128);
  level.sceneHolder = Allocate(32);
  level.sceneObject = Allocate(128);
  level.factor = Allocate(64);

  SetRoot(address::GameContextRoot, level.gameContext);
  SetRoot(address::DistanceRoot, level.distance);
  SetRoot(address::FactorRoot, level.factor);
  Set<Address>(level.gameContext + offset::GameContextLevelContext, level.levelContext);
  Set<Address>(level.levelContext + offset::LevelContextSceneOwner, level.sceneOwner);
  Set<Address>(level.sceneOwner + offset::SceneOwnerLevelScene, level.levelScene);
  Set<Address>(level.levelScene + offset::LevelSceneSceneSettings, level.sceneSettings);
  Set<Address>(level.levelContext + offset::LevelContextSettingsOwner, level.settingsOwner);
  Set<Address>(level.settingsOwner + offset::SettingsOwnerContextSettings, level.contextSettings);
  Set<Address>(level.levelContext + offset::LevelContextLevel, level.levelObject);
  // A null path or name stores address 0 instead of a string.
  Set<Address>(level.levelObject + offset::LevelPath, levelPath ? AllocateString(levelPath) : 0);
  Set<Address>(level.levelObject + offset::LevelShortNameText, shortName ? AllocateString(shortName) : 0);
  // The scene is reached through a virtual call on the level scene and then through a pointer in
  // the holder.
  SetVirtualResult(level.levelScene, offset::LevelSceneSceneOperation, level.sceneHolder);
  Set<Address>(level.sceneHolder + offset::SceneHolderSceneObject, level.sceneObject);
  return level;
}

game::Address FakeGame::CallVirtualNoArgs(game::Address object, int operation) {
  FakeGame* self = s_current;
  // A pair seen for the first time is inserted as 0 and then incremented to 1.
  if (self->m_countCalls) ++self->m_virtualCallCounts[{object, operation}];
  const auto found = self->m_virtualResults.find({object, operation});
  return found == self->m_virtualResults.end() ? 0 : found->second;
}

void FakeGame::CallVirtualBoolBool(game::Address object, int operation, bool first, bool second) {
  // Calls are kept in arrival order; this one records two values, while the single-bool handler
  // records one.
  s_current->m_boolCalls.push_back({object, operation, {first, second}});
}

void FakeGame::CallVirtualBool(game::Address object, int operation, bool value) {
  s_current->m_boolCalls.push_back({object, operation, {value}});
}

bool FreedUnreadable(game::Address address, MemoryAccess* access) {
  // Only the 16 MiB starting at kFreed reads as unreadable, and nothing reads as executable. The
  // function returns true for every address.
  access->readable = address < kFreed || address >= kFreed + 0x01000000;
  access->executable = false;
  return true;
}
