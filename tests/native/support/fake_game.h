#pragma once
// A stand-in for the game's memory in native tests. Game addresses are 32-bit,
// so the roots live at their real fixed addresses in a low mapping, and the
// objects the roots point to are carved out of a second low mapping.
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "base/platform.h"
#include "game/game_build.h"

// Memory the game has freed: nothing is mapped there, and the system (the
// platform's queryAccess, with FreedUnreadable put in) says so.
constexpr game::Address kFreed = 0x0D000000;
bool FreedUnreadable(game::Address address, MemoryAccess* access);

// push ebp; mov ebp, esp; sub esp, 16; mov esp, ebp; pop ebp; then a jump
// and padding: an opening the detour engine can move.
constexpr std::uint8_t kFrameOpening[] = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x10, 0x8B, 0xE5, 0x5D, 0xE9,
                                          0x00, 0x00, 0x00, 0x00, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC};

class FakeGame {
 public:
  // Clears every root and object and installs the fake game calls.
  FakeGame();
  ~FakeGame();
  FakeGame(const FakeGame&) = delete;
  FakeGame& operator=(const FakeGame&) = delete;

  // A zeroed block of game memory.
  game::Address Allocate(std::size_t bytes);
  // A NUL-terminated string in game memory.
  game::Address AllocateString(const char* text);

  void SetRoot(game::Address root, game::Address object) { game::Write<std::uint32_t>(root, object); }

  template <class T>
  T Get(game::Address address) const {
    return game::Read<T>(address);
  }
  template <class T>
  void Set(game::Address address, T value) {
    game::Write<T>(address, value);
  }

  // What the object's virtual operation without arguments returns.
  void SetVirtualResult(game::Address object, int operation, game::Address result) {
    m_virtualResults[{object, operation}] = result;
  }

  struct BoolCall {
    game::Address object;
    int operation;
    std::vector<bool> values;
  };
  const std::vector<BoolCall>& BoolCalls() const { return m_boolCalls; }
  int VirtualCallCount(game::Address object, int operation) const;
  // For a test whose threads call the game at once: virtual calls are then
  // answered but not counted, so the fake adds no lock of its own that
  // would order the threads' other accesses.
  void StopCountingCalls() { m_countCalls = false; }

  // A level loaded as the game has it: contexts, scene, settings blocks.
  struct Level {
    game::Address gameContext, levelContext, sceneOwner, levelScene, sceneSettings;
    game::Address settingsOwner, contextSettings, distance, levelObject;
    game::Address sceneHolder, sceneObject, factor;
  };
  Level LoadLevel(const char* levelPath, const char* shortName);

  // What the game draws its view with, at the renderer's and the camera's
  // roots: a renderer with its screen's size, a camera (room for every
  // offset read from it) whose view-settings operation gives a settings
  // block.
  struct View {
    game::Address renderer, camera, viewSettings;
  };
  View AddView(std::uint32_t screenWidth, std::uint32_t screenHeight);
  void SetScreen(const View& view, std::uint32_t width, std::uint32_t height);

  static FakeGame* Current() { return s_current; }

 private:
  static game::Address CallVirtualNoArgs(game::Address object, int operation);
  static void CallVirtualBoolBool(game::Address object, int operation, bool first, bool second);
  static void CallVirtualBool(game::Address object, int operation, bool value);

  static FakeGame* s_current;
  std::map<std::pair<game::Address, int>, game::Address> m_virtualResults;
  std::map<std::pair<game::Address, int>, int> m_virtualCallCounts;
  bool m_countCalls = true;
  std::vector<BoolCall> m_boolCalls;
  game::Address m_next = 0;
};
