#pragma once
// The few x86 encodings the engine writes: exact byte layouts, no padding.
#include <cstdint>

namespace detour {

#pragma pack(push, 1)
// E9 rel32: jump relative to the end of the instruction.
struct JumpRel32 {
  std::uint8_t opcode;
  std::int32_t displacement;
};
// E8 rel32: call relative to the end of the instruction.
struct CallRel32 {
  std::uint8_t opcode;
  std::int32_t displacement;
};
// 0F 80+cc rel32: conditional jump, the near form of 70+cc rel8.
struct JccRel32 {
  std::uint8_t escape;
  std::uint8_t opcode;
  std::int32_t displacement;
};
#pragma pack(pop)

static_assert(sizeof(JumpRel32) == 5, "jmp rel32 is 5 bytes");
static_assert(sizeof(CallRel32) == 5, "call rel32 is 5 bytes");
static_assert(sizeof(JccRel32) == 6, "jcc rel32 is 6 bytes");

constexpr std::uint8_t kJumpRel32Opcode = 0xE9;
constexpr std::uint8_t kJumpRel8Opcode = 0xEB;
constexpr std::uint8_t kCallRel32Opcode = 0xE8;
constexpr std::uint8_t kTwoByteEscape = 0x0F;
constexpr std::uint8_t kJccRel8First = 0x70;
constexpr std::uint8_t kJccRel32First = 0x80;

// The patch written over a target: one jump to the detour.
constexpr std::uint32_t kPatchSize = sizeof(JumpRel32);

}  // namespace detour
