#pragma once
// Is this the game build the library was made for? Checked once the game's
// renderer exists and before anything is written to game memory: every
// fixed address lies in the game program's image with the access the
// library needs, the free-camera patch site holds the game's own
// instruction, and each hooked function opens with code the detour engine
// can move. Any mismatch leaves the library idle.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/game_memory.h"

namespace game {

struct BuildMismatch {
  std::string what;
  Address address = 0;
  std::string expected;
  std::string found;
};

// Bytes as upper-case hexadecimal pairs separated by spaces: "8A 44 8A 08".
std::string ByteText(const std::uint8_t* bytes, std::size_t count);

// False with the first mismatch filled in; true when the build is ours.
bool FindBuildMismatch(BuildMismatch* mismatch);

// "This game build is not supported: <what> at 0x<address>: expected
// <expected>, found <found>"
std::string DescribeMismatch(const BuildMismatch& mismatch);

// The check with its one error line: true when the build is ours.
bool CheckGameBuild();

// Whether the four bytes at the free-camera patch site are the expected
// ones; if not, logs the error line and returns false.
bool PatchSiteHolds(const std::uint8_t expected[4]);

}  // namespace game
