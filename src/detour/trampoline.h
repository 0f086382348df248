#pragma once
// Building a trampoline: the first whole instructions of a target, at least
// the size of the patch, moved to other memory with their relative branches
// re-aimed, followed by a jump back to the rest of the target. Works on byte
// buffers and given addresses only, so it runs anywhere.
#include <cstdint>

#include "base/result.h"
#include "detour/detour_status.h"
#include "detour/instructions.h"

namespace detour {

// Room for the moved instructions and the jump back: at most five
// instructions are moved (each is at least a byte), widened branches included.
constexpr std::uint32_t kTrampolineCapacity = 64;
// Instruction starts of the moved code, plus the jump back.
constexpr std::uint32_t kMaxOffsetPairs = 8;
// How much of the target is read to decode it: four bytes and a longest
// instruction.
constexpr std::uint32_t kMaxTargetRead = 4 + 15;

// One instruction start: its offset in the target and in the trampoline.
struct OffsetPair {
  std::uint8_t target;
  std::uint8_t trampoline;
};

struct Trampoline {
  std::uint8_t code[kTrampolineCapacity];
  // Bytes of code, the jump back included.
  std::uint32_t size;
  // Bytes of the target covered by the moved instructions (>= kPatchSize).
  std::uint32_t movedSize;
  // The last pair is the jump back: (movedSize, its offset in the trampoline).
  OffsetPair offsets[kMaxOffsetPairs];
  std::uint32_t offsetCount;
};

// Decodes the target's code (available readable bytes at targetCode, which
// runs at targetAddress) and builds the trampoline to run at
// trampolineAddress. Fails with kUnsupportedFunction, the step naming the
// instruction, when the first instructions cannot be moved: undecodable or
// cut-off code, a return, trap or unconditional jump before the patch size, a
// branch into the bytes being replaced, or a relative instruction without a
// near form.
Result BuildTrampoline(const std::uint8_t* targetCode, std::uint32_t available, std::uint32_t targetAddress,
                       std::uint32_t trampolineAddress, Trampoline* trampoline);

// The jump written over the target.
JumpRel32 EncodeJump(std::uint32_t from, std::uint32_t to);

// Where a thread stopped at eip continues once the patch is written: an
// instruction start inside the replaced bytes moves to the same instruction
// in the trampoline. Any other eip is returned unchanged.
std::uint32_t MoveIntoTrampoline(const Trampoline& trampoline, std::uint32_t targetAddress,
                                 std::uint32_t trampolineAddress, std::uint32_t eip);

// Where a thread stopped at eip continues once the target is restored: an
// instruction start in the trampoline moves to the same instruction in the
// target. Any other eip is returned unchanged.
std::uint32_t MoveOutOfTrampoline(const Trampoline& trampoline, std::uint32_t targetAddress,
                                  std::uint32_t trampolineAddress, std::uint32_t eip);

}  // namespace detour
