/*
 * Tests building a trampoline for a 32-bit target. BuildTrampoline copies whole instructions from
 * the start of the target into a buffer meant for kTrampoline until at least five bytes are moved,
 * re-aims relative branches for their new address, and ends with a jump back to the first byte not
 * moved. Each case checks the moved size, the exact trampoline bytes and the table of instruction
 * starts that MoveIntoTrampoline and MoveOutOfTrampoline use to shift an instruction pointer
 * between target and trampoline. Other cases check refusals, which name the offending address, and
 * EncodeJump's displacement.
 */
#include "detour/trampoline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "support/detour_status_of.h"

namespace {

using detour::Trampoline;
using Bytes = std::vector<std::uint8_t>;

// Fixed addresses for target and trampoline; every expected displacement is computed from them, so
// changing one changes all relocated bytes.
constexpr std::uint32_t kTarget = 0x01000000;
constexpr std::uint32_t kTrampoline = 0x20000000;

// Little-endian 32-bit displacement from the end of an instruction at
// instructionEnd to destination.
Bytes Rel32(std::uint32_t instructionEnd, std::uint32_t destination) {
  // Unsigned subtraction wraps, so a backward destination gives its two's-complement displacement:
  // from end kTarget + 6 to kTarget - 0x40000 the value is 0xFFFBFFFA.
  const std::uint32_t value = destination - instructionEnd;
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The jump back to the first target byte not moved, placed at trampoline offset at.
Bytes JumpBack(std::uint32_t at, std::uint32_t moved) {
  // The jump back is five bytes long at trampoline offset at, so its displacement runs from
  // kTrampoline + at + 5 to the target byte at offset moved.
  return Join({{0xE9}, Rel32(kTrampoline + at + 5, kTarget + moved)});
}

struct Prologue {
  const char* name;
  Bytes code;
  std::uint32_t movedSize;
  Bytes trampoline;
  // A pair's two offsets differ once an earlier short branch has been widened in the trampoline.
  std::vector<std::pair<int, int>> offsets;  // (target, trampoline), jump back last
};

const std::vector<Prologue>& MovablePrologues() {
  // In the widened conditional case the branch grows by four bytes, so the instruction after it
  // moves from target offset 4 to trampoline offset 8 and the jump back from 9 to 13; moved size
  // and trampoline size then differ.
  static const std::vector<Prologue> table = {
      {"frame set-up: push ebp; mov ebp, esp; sub esp, 16",
       {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x10, 0x8B, 0xE5},
       6,
       Join({{0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x10}, JumpBack(6, 6)}),
       {{0, 0}, {1, 1}, {3, 3}, {6, 6}}},
      {"hot-patch opening: mov edi, edi; push ebp; mov ebp, esp",
       {0x8B, 0xFF, 0x55, 0x8B, 0xEC, 0x51},
       5,
       Join({{0x8B, 0xFF, 0x55, 0x8B, 0xEC}, JumpBack(5, 5)}),
       {{0, 0}, {2, 2}, {3, 3}, {5, 5}}},
      {"stack adjustment: sub esp, 0x100",
       {0x81, 0xEC, 0x00, 0x01, 0x00, 0x00, 0x53},
       6,
       Join({{0x81, 0xEC, 0x00, 0x01, 0x00, 0x00}, JumpBack(6, 6)}),
       {{0, 0}, {6, 6}}},
      {"exception frame: push -1; push imm32; mov eax, fs:[0]",
       {0x6A, 0xFF, 0x68, 0x78, 0x56, 0x34, 0x12, 0x64, 0xA1, 0x00, 0x00, 0x00, 0x00},
       7,
       Join({{0x6A, 0xFF, 0x68, 0x78, 0x56, 0x34, 0x12}, JumpBack(7, 7)}),
       {{0, 0}, {2, 2}, {7, 7}}},
      {"instruction crossing the patch keeps its absolute address",
       {0x55, 0x8B, 0x0D, 0x44, 0x33, 0x22, 0x11, 0xC3},
       7,
       Join({{0x55, 0x8B, 0x0D, 0x44, 0x33, 0x22, 0x11}, JumpBack(7, 7)}),
       {{0, 0}, {1, 1}, {7, 7}}},
      {"relative call first",
       Join({{0xE8}, Rel32(kTarget + 5, kTarget + 0x1234), {0x90}}),
       5,
       Join({{0xE8}, Rel32(kTrampoline + 5, kTarget + 0x1234), JumpBack(5, 5)}),
       {{0, 0}, {5, 5}}},
      {"relative call backwards after push ebp",
       Join({{0x55, 0xE8}, Rel32(kTarget + 6, kTarget - 0x40000)}),
       6,
       Join({{0x55, 0xE8}, Rel32(kTrampoline + 6, kTarget - 0x40000), JumpBack(6, 6)}),
       {{0, 0}, {1, 1}, {6, 6}}},
      {"relative jump, the whole function a thunk",
       Join({{0xE9}, Rel32(kTarget + 5, kTarget + 0x500000), {0xCC, 0xCC}}),
       5,
       Join({{0xE9}, Rel32(kTrampoline + 5, kTarget + 0x500000), JumpBack(5, 5)}),
       {{0, 0}, {5, 5}}},
      {"short jump after the patch size is widened",
       {0x55, 0x8B, 0xEC, 0x85, 0xC0, 0xEB, 0x10},
       5,
       Join({{0x55, 0x8B, 0xEC, 0x85, 0xC0}, JumpBack(5, 5)}),
       {{0, 0}, {1, 1}, {3, 3}, {5, 5}}},
      {"short jump reaching the patch size",
       {0x55, 0x8B, 0xEC, 0x90, 0xEB, 0x10, 0xCC},
       6,
       Join({{0x55, 0x8B, 0xEC, 0x90, 0xE9}, Rel32(kTrampoline + 9, kTarget + 6 + 0x10), JumpBack(9, 6)}),
       {{0, 0}, {1, 1}, {3, 3}, {4, 4}, {6, 9}}},
      {"short conditional jump is widened: test ecx, ecx; jz +0x20; mov eax, 1",
       {0x85, 0xC9, 0x74, 0x20, 0xB8, 0x01, 0x00, 0x00, 0x00, 0xC3},
       9,
       Join({{0x85, 0xC9, 0x0F, 0x84},
             Rel32(kTrampoline + 8, kTarget + 4 + 0x20),
             {0xB8, 0x01, 0x00, 0x00, 0x00},
             JumpBack(13, 9)}),
       {{0, 0}, {2, 2}, {4, 8}, {9, 13}}},
      {"short conditional jump backwards out of the function",
       {0x85, 0xC0, 0x7E, 0x80, 0x55, 0x8B, 0xEC},
       5,
       Join({{0x85, 0xC0, 0x0F, 0x8E}, Rel32(kTrampoline + 8, kTarget + 4 - 0x80), {0x55}, JumpBack(9, 5)}),
       {{0, 0}, {2, 2}, {4, 8}, {5, 9}}},
      {"near conditional jump keeps its condition",
       Join({{0x55, 0x0F, 0x85}, Rel32(kTarget + 7, kTarget + 0x300)}),
       7,
       Join({{0x55, 0x0F, 0x85}, Rel32(kTrampoline + 7, kTarget + 0x300), JumpBack(7, 7)}),
       {{0, 0}, {1, 1}, {7, 7}}},
      {"return after the patch size: mov eax, 1; ret",
       {0xB8, 0x01, 0x00, 0x00, 0x00, 0xC3},
       5,
       Join({{0xB8, 0x01, 0x00, 0x00, 0x00}, JumpBack(5, 5)}),
       {{0, 0}, {5, 5}}},
      {"branch to the first byte after the moved ones",
       {0x85, 0xC0, 0x74, 0x01, 0x90, 0x40},
       5,
       Join({{0x85, 0xC0, 0x0F, 0x84}, Rel32(kTrampoline + 8, kTarget + 5), {0x90}, JumpBack(9, 5)}),
       {{0, 0}, {2, 2}, {4, 8}, {5, 9}}},
  };
  return table;
}

TEST(BuildTrampoline, MovesWholeInstructionsAndReaimsRelativeBranches) {
  for (const Prologue& p : MovablePrologues()) {
    SCOPED_TRACE(p.name);
    Trampoline t;
    ASSERT_EQ(detour::kOk, StatusOf(detour::BuildTrampoline(p.code.data(), static_cast<std::uint32_t>(p.code.size()),
                                                            kTarget, kTrampoline, &t)));
    // movedSize counts target bytes replaced, while t.size also counts widened branches and the
    // jump back.
    EXPECT_EQ(p.movedSize, t.movedSize);
    EXPECT_EQ(p.trampoline, Bytes(t.code, t.code + t.size));
    std::vector<std::pair<int, int>> offsets;
    // Only the first offsetCount entries are meaningful; the jump back's pair comes last.
    for (std::uint32_t i = 0; i < t.offsetCount; ++i) offsets.push_back({t.offsets[i].target, t.offsets[i].trampoline});
    EXPECT_EQ(p.offsets, offsets);
  }
}

TEST(BuildTrampoline, RelocationDependsOnTheTrampolineAddress) {
  // The same code placed at two trampolines reaches the same destination.
  const Bytes code = Join({{0xE8}, Rel32(kTarget + 5, 0x00401000)});
  // The call's displacement is recomputed for each trampoline address; at 0xFFFF0000 the sum at +
  // 5 + displacement wraps modulo 2^32 to land on 0x00401000.
  for (const std::uint32_t at : {0x00010000u, 0x7FFE0000u, 0xFFFF0000u}) {
    Trampoline t;
    ASSERT_EQ(detour::kOk, StatusOf(detour::BuildTrampoline(code.data(), 5, kTarget, at, &t)));
    std::int32_t displacement;
    std::memcpy(&displacement, t.code + 1, 4);
    // The cast keeps the sum unsigned so it wraps instead of overflowing a signed value.
    EXPECT_EQ(0x00401000u, at + 5 + static_cast<std::uint32_t>(displacement));
  }
}

TEST(BuildTrampoline, RefusesTargetsWhoseOpeningCannotBeMoved) {
  // offending: the offset of the instruction the refusal names.
  struct Case {
    const char* name;
    Bytes code;
    std::uint32_t offending;
  };
  // offending is an offset from kTarget: the first case expects a Step ending in " at 0x01000002".
  const Case cases[] = {
      {"return before five bytes", {0x33, 0xC0, 0xC3, 0xCC, 0xCC, 0xCC}, 2},
      {"return with pop count before five bytes", {0x90, 0xC2, 0x04, 0x00, 0xCC, 0xCC}, 1},
      {"int3 padding", {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC}, 0},
      {"too short: xor eax, eax; inc eax; ret", {0x31, 0xC0, 0x40, 0xC3}, 3},
      {"short jump first", {0xEB, 0x10, 0x90, 0x90, 0x90, 0x90}, 0},
      {"indirect jump before five bytes", {0xFF, 0xE0, 0xCC, 0xCC, 0xCC, 0xCC}, 0},
      {"loop back to the first byte", {0x49, 0x75, 0xFD, 0x90, 0x90, 0x90}, 1},
      {"jump forward into the replaced bytes", {0x74, 0x01, 0x90, 0x90, 0x90, 0x90, 0x90}, 0},
      {"near jump into the replaced bytes", Join({{0x0F, 0x84}, Rel32(kTarget + 6, kTarget + 2)}), 0},
      {"jecxz has no near form", {0xE3, 0x10, 0x90, 0x90, 0x90, 0x90}, 0},
      {"loop has no near form", {0xE2, 0x10, 0x90, 0x90, 0x90, 0x90}, 0},
      {"16-bit relative jump", {0x66, 0xE9, 0x10, 0x00, 0x90, 0x90, 0x90}, 0},
      {"ud2", {0x0F, 0x0B, 0x90, 0x90, 0x90, 0x90}, 0},
      {"cut-off code", {0x55, 0x8B, 0xEC}, 3},
      {"undecodable", {0x55, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Trampoline t;
    const Result refused =
        detour::BuildTrampoline(c.code.data(), static_cast<std::uint32_t>(c.code.size()), kTarget, kTrampoline, &t);
    EXPECT_EQ(detour::kUnsupportedFunction, StatusOf(refused));
    EXPECT_EQ("unsupported instruction", refused.Cause());
    char at[16];
    // 16 bytes hold " at 0x", eight hex digits and the terminator.
    std::snprintf(at, sizeof at, " at 0x%08X", kTarget + c.offending);
    EXPECT_TRUE(refused.Step().ends_with(at)) << refused.Step();
  }
}

TEST(BuildTrampoline, ReadsNoFurtherThanAvailable) {
  // The bytes past the limit would complete the instruction.
  const Bytes code = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x10};
  Trampoline t;
  // With only five bytes available the last instruction, which the sixth byte would complete, is
  // cut off and refused; with six it builds, and null code is an invalid argument rather than an
  // unsupported function.
  EXPECT_EQ(detour::kUnsupportedFunction, StatusOf(detour::BuildTrampoline(code.data(), 5, kTarget, kTrampoline, &t)));
  EXPECT_EQ(detour::kOk, StatusOf(detour::BuildTrampoline(code.data(), 6, kTarget, kTrampoline, &t)));
  EXPECT_EQ(detour::kInvalidArgument, StatusOf(detour::BuildTrampoline(nullptr, 6, kTarget, kTrampoline, &t)));
}

TEST(EncodeJump, JumpsRelativeToTheEndOfThePatch) {
  // Copies, since the packed fields are not aligned.
  const detour::JumpRel32 forward = detour::EncodeJump(0x1000, 0x2000);
  const int forwardOpcode = forward.opcode;
  const std::int32_t forwardDisplacement = forward.displacement;
  EXPECT_EQ(0xE9, forwardOpcode);
  // The displacement is counted from the end of the five-byte jump: 0x2000 - 0x1005 = 0xFFB
  // forward, and 0x1000 - 0x2005 = -0x1005 backward.
  EXPECT_EQ(0x2000 - 0x1005, forwardDisplacement);
  const std::int32_t backwardDisplacement = detour::EncodeJump(0x2000, 0x1000).displacement;
  EXPECT_EQ(0x1000 - 0x2005, backwardDisplacement);
}

TEST(MoveThreads, InstructionStartsMapBetweenTargetAndTrampoline) {
  // test ecx, ecx; jz +0x20; mov eax, 1: the jz grows by four bytes.
  const Bytes code = {0x85, 0xC9, 0x74, 0x20, 0xB8, 0x01, 0x00, 0x00, 0x00, 0xC3};
  Trampoline t;
  ASSERT_EQ(detour::kOk, StatusOf(detour::BuildTrampoline(code.data(), 10, kTarget, kTrampoline, &t)));
  struct Case {
    std::uint32_t eip, expected;
  };
  // Only instruction starts after the first one and inside the nine moved bytes move into the
  // trampoline; offset 0, a mid-instruction address, addresses at or past the moved size and
  // addresses outside the target keep their value.
  const Case into[] = {
      {kTarget, kTarget},              // runs the patch
      {kTarget + 2, kTrampoline + 2},  // the jz
      {kTarget + 4, kTrampoline + 8},  // the mov, after the widened jz
      {kTarget + 3, kTarget + 3},      // not an instruction start
      {kTarget + 9, kTarget + 9},      // past the replaced bytes
      {kTarget - 1, kTarget - 1},
      {0x12345678, 0x12345678},
  };
  for (const Case& c : into) {
    EXPECT_EQ(c.expected, detour::MoveIntoTrampoline(t, kTarget, kTrampoline, c.eip)) << std::hex << c.eip;
  }
  // Every recorded trampoline start maps back, including the jump back at 13 to target 9; offset
  // 5, inside the widened branch, and addresses past or before the trampoline stay as they are.
  const Case outOf[] = {
      {kTrampoline, kTarget},
      {kTrampoline + 2, kTarget + 2},
      {kTrampoline + 8, kTarget + 4},
      {kTrampoline + 13, kTarget + 9},  // the jump back
      {kTrampoline + 5, kTrampoline + 5},
      {kTrampoline + 18, kTrampoline + 18},
      {kTrampoline - 1, kTrampoline - 1},
  };
  for (const Case& c : outOf) {
    EXPECT_EQ(c.expected, detour::MoveOutOfTrampoline(t, kTarget, kTrampoline, c.eip)) << std::hex << c.eip;
  }
}

}  // namespace
