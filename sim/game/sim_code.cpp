// Code at the game build's fixed function addresses: real x86 with prologues
// like a compiler's, ending in a jump to the simulation's C++ implementation,
// so that the detour engine meets the shapes it meets in the game.
#include "sim_code.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace sim {
namespace {

void AppendJump(std::vector<std::uint8_t>& code, std::uint32_t at, const void* target) {
  const std::uint32_t from = at + static_cast<std::uint32_t>(code.size()) + 5;
  const std::int32_t relative = static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(target) - from);
  code.push_back(0xE9);
  for (int i = 0; i < 4; ++i) code.push_back(static_cast<std::uint8_t>(relative >> (8 * i)));
}

bool WriteCode(std::uint32_t at, const std::vector<std::uint8_t>& code) {
  void* where = reinterpret_cast<void*>(static_cast<std::uintptr_t>(at));
  DWORD old = 0;
  if (!VirtualProtect(where, code.size(), PAGE_EXECUTE_READWRITE, &old)) {
    std::fprintf(stderr, "sim: cannot make 0x%X writable (error %lu)\n", at, GetLastError());
    return false;
  }
  std::memcpy(where, code.data(), code.size());
  VirtualProtect(where, code.size(), PAGE_EXECUTE_READ, &old);
  FlushInstructionCache(GetCurrentProcess(), where, code.size());
  return true;
}

}  // namespace

// push ebp; mov ebp, esp; sub esp, 16; mov esp, ebp; pop ebp; jmp target
bool PlaceFrameFunction(std::uint32_t at, const void* target) {
  std::vector<std::uint8_t> code = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x10, 0x8B, 0xE5, 0x5D};
  AppendJump(code, at, target);
  return WriteCode(at, code);
}

// jmp +0; push ebp; mov ebp, esp; sub esp, 16; mov esp, ebp; pop ebp; jmp target
bool PlaceLeadingJumpFunction(std::uint32_t at, const void* target) {
  std::vector<std::uint8_t> code = {0xEB, 0x00, 0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x10, 0x8B, 0xE5, 0x5D};
  AppendJump(code, at, target);
  return WriteCode(at, code);
}

// push -1; push handler; mov eax, fs:[0]; add esp, 8; jmp target
// (the opening of a function with an exception frame)
bool PlaceExceptionFrameFunction(std::uint32_t at, const void* target) {
  std::vector<std::uint8_t> code = {0x6A, 0xFF, 0x68, 0x78, 0x56, 0x34, 0x12, 0x64,
                                    0xA1, 0x00, 0x00, 0x00, 0x00, 0x83, 0xC4, 0x08};
  AppendJump(code, at, target);
  return WriteCode(at, code);
}

bool PlaceBytes(std::uint32_t at, const std::uint8_t* bytes, unsigned count) {
  return WriteCode(at, std::vector<std::uint8_t>(bytes, bytes + count));
}

}  // namespace sim
