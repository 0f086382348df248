/*
 * Decodes the opening instructions of a 32-bit target with Zydis until they cover the patch,
 * checks that they can be moved, then lays them into a Trampoline buffer. Each relative call, jump
 * or conditional jump is re-encoded in its rel32 form and aimed at its original destination. A
 * jump back to the first byte after the moved code closes the buffer. Every instruction start is
 * recorded as an offset pair, and MoveIntoTrampoline and MoveOutOfTrampoline search those pairs to
 * carry a stopped thread's eip between the target and the trampoline. Everything works on given
 * buffers and addresses; nothing here writes to executable memory.
 */
#include "detour/trampoline.h"

#include <Zydis/Zydis.h>

#include <cstring>
#include <string>

namespace detour {
namespace {

// How each moved instruction is emitted: copied byte for byte, or re-encoded as a rel32 call, jump
// or conditional jump.
enum class Kind { kPlain, kCall, kJump, kConditionalJump };

struct MovedInstruction {
  std::uint32_t offset;
  std::uint32_t length;
  Kind kind;
  std::uint8_t condition;     // for conditional jumps: the low nibble of the opcode
  std::uint32_t destination;  // for relative branches
};

// True when execution never falls through to the next byte: returns, unconditional branches,
// breakpoints, halts and undefined-instruction traps.
bool EndsFlow(const ZydisDecodedInstruction& instruction) {
  switch (instruction.meta.category) {
    case ZYDIS_CATEGORY_RET:
    case ZYDIS_CATEGORY_UNCOND_BR:
      return true;
    default:
      break;
  }
  switch (instruction.mnemonic) {
    case ZYDIS_MNEMONIC_INT3:
    case ZYDIS_MNEMONIC_HLT:
    case ZYDIS_MNEMONIC_UD0:
    case ZYDIS_MNEMONIC_UD1:
    case ZYDIS_MNEMONIC_UD2:
      return true;
    default:
      return false;
  }
}

// Sorts a relative instruction into what can be moved; false for the ones
// without a near form (loop, jecxz, xbegin) and for 16-bit operand sizes,
// which would cut the instruction pointer to 16 bits.
bool ClassifyRelative(const ZydisDecodedInstruction& instruction, MovedInstruction* moved) {
  if ((instruction.attributes & ZYDIS_ATTRIB_HAS_OPERANDSIZE) != 0) return false;
  const std::uint8_t opcode = instruction.opcode;
  // In the one-byte map, E8 is call rel32, E9 and EB are jmp rel32 and rel8 (both leave as E9
  // rel32), and 70 to 7F are short conditional jumps; any other relative opcode there fails.
  if (instruction.opcode_map == ZYDIS_OPCODE_MAP_DEFAULT) {
    if (opcode == kCallRel32Opcode) {
      moved->kind = Kind::kCall;
      return true;
    }
    if (opcode == kJumpRel32Opcode || opcode == kJumpRel8Opcode) {
      moved->kind = Kind::kJump;
      return true;
    }
    if (opcode >= kJccRel8First && opcode <= kJccRel8First + 0x0F) {
      moved->kind = Kind::kConditionalJump;
      // The low nibble is the condition code: 74 (je) gives 4, which is later written as 0F 84.
      moved->condition = static_cast<std::uint8_t>(opcode - kJccRel8First);
      return true;
    }
    return false;
  }
  // 0F 80 to 0F 8F are the near conditional jumps; the same nibble comes out, so 0F 85 gives 5.
  if (instruction.opcode_map == ZYDIS_OPCODE_MAP_0F && opcode >= kJccRel32First && opcode <= kJccRel32First + 0x0F) {
    moved->kind = Kind::kConditionalJump;
    moved->condition = static_cast<std::uint8_t>(opcode - kJccRel32First);
    return true;
  }
  return false;
}

// Wrapping unsigned subtraction, then a cast to signed: an end of 0x1005 and a destination of
// 0x1000 give 0xFFFFFFFB, that is -5.
std::int32_t Displacement(std::uint32_t instructionEnd, std::uint32_t destination) {
  return static_cast<std::int32_t>(destination - instructionEnd);
}

// Appends a packed encoding at the current end of the code and advances size; there is no bounds
// check here.
template <class T>
void Put(Trampoline* trampoline, const T& encoded) {
  std::memcpy(trampoline->code + trampoline->size, &encoded, sizeof encoded);
  trampoline->size += sizeof encoded;
}

}  // namespace

// The displacement counts from the end of the 5-byte jump: from 0x401000 to 0x500000 it is
// 0x500000 - 0x401005 = 0xFEFFB.
JumpRel32 EncodeJump(std::uint32_t from, std::uint32_t to) {
  return {kJumpRel32Opcode, Displacement(from + sizeof(JumpRel32), to)};
}

Result BuildTrampoline(const std::uint8_t* targetCode, std::uint32_t available, std::uint32_t targetAddress,
                       std::uint32_t trampolineAddress, Trampoline* trampoline) {
  if (targetCode == nullptr || trampoline == nullptr) return Failure(kInvalidArgument, "building a trampoline");
  // Zeroing starts size and offsetCount at 0, so Put and the pair recording begin at the start of
  // the buffer, and unused bytes stay 0.
  std::memset(trampoline, 0, sizeof *trampoline);

  ZydisDecoder decoder;
  // 32-bit legacy mode matches the 32-bit eip that the move functions take.
  if (!ZYAN_SUCCESS(ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LEGACY_32, ZYDIS_STACK_WIDTH_32))) {
    return Failure(kUnsupportedFunction, "starting the instruction decoder");
  }

  // Decode whole instructions until the patch fits.
  MovedInstruction moved[kMaxOffsetPairs - 1];
  std::uint32_t count = 0;
  std::uint32_t offset = 0;
  // The loop stops at the first instruction ending at or past kPatchSize, so movedSize can exceed
  // 5: lengths 1, 2 and 3 give starts 0, 1 and 3 and a movedSize of 6.
  while (offset < kPatchSize) {
    ZydisDecodedInstruction instruction;
    if (!ZYAN_SUCCESS(
            ZydisDecoderDecodeInstruction(&decoder, nullptr, targetCode + offset, available - offset, &instruction))) {
      return Failure(kUnsupportedFunction, StepAt("decoding the instruction", targetAddress + offset));
    }
    // At most five instructions can start below offset 5, which fits the seven entries and leaves
    // one offset pair for the jump back.
    MovedInstruction& current = moved[count++];
    current = {offset, instruction.length, Kind::kPlain, 0, 0};
    if ((instruction.attributes & ZYDIS_ATTRIB_IS_RELATIVE) != 0) {
      if (!ClassifyRelative(instruction, &current)) {
        return Failure(kUnsupportedFunction, StepAt("moving the relative instruction", targetAddress + offset));
      }
      // The destination is the instruction's end plus its sign-extended immediate: EB FE at 0x1000
      // gives 0x1002 + (-2) = 0x1000.
      current.destination = targetAddress + offset + instruction.length +
                            static_cast<std::uint32_t>(static_cast<std::int32_t>(instruction.raw.imm[0].value.s));
    }
    // What follows a return, trap or jump may be padding or another function.
    if (EndsFlow(instruction) && offset + instruction.length < kPatchSize) {
      return Failure(kUnsupportedFunction,
                     StepAt("moving the opening past the end of its flow", targetAddress + offset));
    }
    offset += instruction.length;
  }
  const std::uint32_t movedSize = offset;

  // A branch back into the replaced bytes would land in the middle of the patch.
  for (std::uint32_t i = 0; i < count; ++i) {
    // The unsigned difference wraps destinations below targetAddress to large values, so only
    // [targetAddress, targetAddress + movedSize) is rejected; EB FE at the start (destination
    // offset 0) fails.
    if (moved[i].kind != Kind::kPlain && moved[i].destination - targetAddress < movedSize) {
      return Failure(kUnsupportedFunction,
                     StepAt("moving the branch into the replaced bytes", targetAddress + moved[i].offset));
    }
  }

  for (std::uint32_t i = 0; i < count; ++i) {
    const MovedInstruction& current = moved[i];
    // Both offsets fit a byte: target offsets stay under 19 and trampoline offsets under 64.
    trampoline->offsets[trampoline->offsetCount++] = {static_cast<std::uint8_t>(current.offset),
                                                      static_cast<std::uint8_t>(trampoline->size)};
    // The runtime address of this instruction in the trampoline, since each re-encoded
    // displacement is measured from where it will run.
    const std::uint32_t here = trampolineAddress + trampoline->size;
    switch (current.kind) {
      case Kind::kPlain:
        std::memcpy(trampoline->code + trampoline->size, targetCode + current.offset, current.length);
        trampoline->size += current.length;
        break;
      case Kind::kCall:
        Put(trampoline, CallRel32{kCallRel32Opcode, Displacement(here + sizeof(CallRel32), current.destination)});
        break;
      case Kind::kJump:
        Put(trampoline, JumpRel32{kJumpRel32Opcode, Displacement(here + sizeof(JumpRel32), current.destination)});
        break;
      case Kind::kConditionalJump:
        Put(trampoline, JccRel32{kTwoByteEscape, static_cast<std::uint8_t>(kJccRel32First + current.condition),
                                 Displacement(here + sizeof(JccRel32), current.destination)});
        break;
    }
  }

  // The last pair maps the jump back to targetAddress + movedSize, the next original instruction.
  trampoline->offsets[trampoline->offsetCount++] = {static_cast<std::uint8_t>(movedSize),
                                                    static_cast<std::uint8_t>(trampoline->size)};
  Put(trampoline, EncodeJump(trampolineAddress + trampoline->size, targetAddress + movedSize));
  trampoline->movedSize = movedSize;
  return Result();
}

std::uint32_t MoveIntoTrampoline(const Trampoline& trampoline, std::uint32_t targetAddress,
                                 std::uint32_t trampolineAddress, std::uint32_t eip) {
  // An eip below targetAddress wraps to a large offset and is returned unchanged.
  const std::uint32_t offset = eip - targetAddress;
  // At the target's start the thread simply runs the patch.
  if (offset == 0 || offset >= trampoline.movedSize) return eip;
  // The jump back's pair, with a target offset of movedSize, never matches here, because such
  // offsets return early.
  for (std::uint32_t i = 0; i < trampoline.offsetCount; ++i) {
    if (trampoline.offsets[i].target == offset) return trampolineAddress + trampoline.offsets[i].trampoline;
  }
  return eip;
}

std::uint32_t MoveOutOfTrampoline(const Trampoline& trampoline, std::uint32_t targetAddress,
                                  std::uint32_t trampolineAddress, std::uint32_t eip) {
  const std::uint32_t offset = eip - trampolineAddress;
  // Covers eip below trampolineAddress too, through the same unsigned wrap.
  if (offset >= trampoline.size) return eip;
  for (std::uint32_t i = 0; i < trampoline.offsetCount; ++i) {
    if (trampoline.offsets[i].trampoline == offset) return targetAddress + trampoline.offsets[i].target;
  }
  return eip;
}

}  // namespace detour
