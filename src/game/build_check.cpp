/*
 * Checks the running game against its fixed addresses, one step after another, and stops at the
 * first failure by filling a BuildMismatch. The steps run in this order: the main image exists,
 * then each fixed range lies inside the image with read or execute access on every page, then the
 * free-camera patch site holds its expected bytes, then each hooked function's opening builds into
 * a trampoline. The order matters: the patch site and the openings are read only after CheckPlace
 * has confirmed those exact bytes readable. CheckGameBuild and PatchSiteHolds turn a mismatch into
 * one logged line.
 */
#include "game/build_check.h"

#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "base/platform.h"
#include "detour/trampoline.h"
#include "game/game_build.h"

namespace game {

namespace {

enum class Need { kRead, kExecute };

struct FixedAddress {
  const char* what;
  Address address;
  Need need;
  std::uint32_t size;  // bytes read there
};

// Each size is the number of bytes later read: the roots are 4-byte pointers, the hooked openings
// need kMaxTargetRead bytes to decode, and the debug drawer entries need only be code.
const FixedAddress kFixedAddresses[] = {
    {"RendererRoot", address::RendererRoot, Need::kRead, 4},
    {"CameraRoot", address::CameraRoot, Need::kRead, 4},
    {"GameContextRoot", address::GameContextRoot, Need::kRead, 4},
    {"FactorRoot", address::FactorRoot, Need::kRead, 4},
    {"DistanceRoot", address::DistanceRoot, Need::kRead, 4},
    {"InputRoot", address::InputRoot, Need::kRead, 4},
    {"CameraUpdate", address::CameraUpdate, Need::kExecute, detour::kMaxTargetRead},
    {"VisualEnvUpdate", address::VisualEnvUpdate, Need::kExecute, detour::kMaxTargetRead},
    {"the debug drawer getter", address::GetDebugDrawer, Need::kExecute, 1},
    {"the debug drawer's rectangle", address::DebugDrawerRectangle, Need::kExecute, 1},
    {"the debug drawer's line", address::DebugDrawerLine, Need::kExecute, 1},
    {"the free-camera patch site", address::FreeCameraPatchSite, Need::kExecute, 4},
};

const FixedAddress kHookedFunctions[] = {
    {"the opening of CameraUpdate", address::CameraUpdate, Need::kExecute, detour::kMaxTargetRead},
    {"the opening of VisualEnvUpdate", address::VisualEnvUpdate, Need::kExecute, detour::kMaxTargetRead},
};

// Upper-case hexadecimal with a 0x prefix: 4198400 gives "0x401000".
std::string Hex(Address value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// Always returns false, so a caller can return Mismatch(...) directly.
bool Mismatch(BuildMismatch* mismatch, const char* what, Address address, std::string expected, std::string found) {
  mismatch->what = what;
  mismatch->address = address;
  mismatch->expected = std::move(expected);
  mismatch->found = std::move(found);
  return false;
}

// Every page of the range within the image, with the access needed.
bool CheckPlace(const FixedAddress& fixed, Address imageBegin, Address imageEnd, BuildMismatch* mismatch) {
  const char* wanted =
      fixed.need == Need::kRead ? "readable memory in the game's image" : "executable code in the game's image";
  // Comparing imageEnd - address with size avoids overflowing address + size: with imageEnd at
  // 0x500000, 0x4FFFFE and size 4 give 2 < 4 and fail.
  if (fixed.address < imageBegin || fixed.address > imageEnd || imageEnd - fixed.address < fixed.size) {
    return Mismatch(mismatch, fixed.what, fixed.address, wanted,
                    "an address outside the image (" + Hex(imageBegin) + " to " + Hex(imageEnd) + ")");
  }
  // (at | 0xFFF) + 1 is the next page's start: 0x401FFE steps to 0x402000, so a read straddling a
  // page boundary checks both pages.
  for (Address at = fixed.address; at < fixed.address + fixed.size; at = (at | 0xFFFu) + 1) {
    MemoryAccess access;
    if (!g_platform.queryAccess(at, &access)) return Mismatch(mismatch, fixed.what, at, wanted, "no memory");
    if (!access.readable) return Mismatch(mismatch, fixed.what, at, wanted, "memory that cannot be read");
    if (fixed.need == Need::kExecute && !access.executable) {
      return Mismatch(mismatch, fixed.what, at, wanted, "memory that cannot be executed");
    }
  }
  return true;
}

}  // namespace

// Each byte is written as two digits into a 4-byte buffer: {0x8A, 0x44} gives "8A 44".
std::string ByteText(const std::uint8_t* bytes, std::size_t count) {
  std::string text;
  char pair[4];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
    if (i > 0) text += ' ';
    text += pair;
  }
  return text;
}

bool FindBuildMismatch(BuildMismatch* mismatch) {
  Address imageBegin = 0, imageEnd = 0;
  if (!g_platform.mainImage(&imageBegin, &imageEnd)) {
    return Mismatch(mismatch, "the game's image", 0, "a program image", "none");
  }
  for (const FixedAddress& fixed : kFixedAddresses) {
    if (!CheckPlace(fixed, imageBegin, imageEnd, mismatch)) return false;
  }

  std::uint8_t patchSite[4];
  // Read directly, since the table entry above has already confirmed these four bytes readable.
  std::memcpy(patchSite, ToPointer(address::FreeCameraPatchSite), 4);
  if (std::memcmp(patchSite, value::kFreeCameraOffBytes, 4) != 0) {
    return Mismatch(mismatch, "the free-camera patch site", address::FreeCameraPatchSite,
                    ByteText(value::kFreeCameraOffBytes, 4), ByteText(patchSite, 4));
  }

  for (const FixedAddress& hooked : kHookedFunctions) {
    std::uint8_t code[detour::kMaxTargetRead];
    std::memcpy(code, ToPointer(hooked.address), sizeof code);
    detour::Trampoline trampoline;
    // Decoded as if the trampoline sat right behind it: only whether the
    // opening can be moved matters here.
    const Result movable =
        detour::BuildTrampoline(code, sizeof code, hooked.address, hooked.address + 0x1000, &trampoline);
    if (!movable.Ok()) {
      // The found text shows the first 8 opening bytes and the engine's reason.
      return Mismatch(mismatch, hooked.what, hooked.address, "code the detour engine can move",
                      ByteText(code, 8) + " (" + movable.Cause() + ")");
    }
  }
  return true;
}

std::string DescribeMismatch(const BuildMismatch& mismatch) {
  return "This game build is not supported: " + mismatch.what + " at " + Hex(mismatch.address) + ": expected " +
         mismatch.expected + ", found " + mismatch.found;
}

bool CheckGameBuild() {
  BuildMismatch mismatch;
  if (FindBuildMismatch(&mismatch)) return true;
  LogError("%s", DescribeMismatch(mismatch).c_str());
  return false;
}

// Reads the site without a place check and reuses the build-mismatch wording for the log line.
bool PatchSiteHolds(const std::uint8_t expected[4]) {
  std::uint8_t found[4];
  std::memcpy(found, ToPointer(address::FreeCameraPatchSite), 4);
  if (std::memcmp(found, expected, 4) == 0) return true;
  BuildMismatch mismatch;
  Mismatch(&mismatch, "the free-camera patch site", address::FreeCameraPatchSite, ByteText(expected, 4),
           ByteText(found, 4));
  LogError("%s", DescribeMismatch(mismatch).c_str());
  return false;
}

}  // namespace game
