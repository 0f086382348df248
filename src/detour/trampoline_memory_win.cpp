/*
 * Hands out 64-byte slots carved in order from 64 KiB blocks of committed memory, reusing the most
 * recently released slot first. Write is the one place code enters a slot: it makes the slot's
 * page writable, copies the code, pads the rest, restores read-execute and flushes the instruction
 * cache. Blocks are freed only all together.
 */
#include "detour/trampoline_memory_win.h"

#include <windows.h>

#include <cstring>

namespace detour {

Result TrampolineMemory::Allocate(std::uintptr_t* slot) {
  if (!m_free.empty()) {
    *slot = m_free.back();
    m_free.pop_back();
    return Result();
  }
  // A block holds 1024 slots; once the last block is full, a new one is reserved, and earlier
  // blocks are never revisited.
  if (m_blocks.empty() || m_usedInLastBlock + kSlotSize > kBlockSize) {
    void* block = VirtualAlloc(nullptr, kBlockSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (block == nullptr) return SystemFailure(kOutOfMemory, "reserving memory for trampolines", GetLastError());
    m_blocks.push_back(block);
    m_usedInLastBlock = 0;
  }
  *slot = reinterpret_cast<std::uintptr_t>(m_blocks.back()) + m_usedInLastBlock;
  m_usedInLastBlock += kSlotSize;
  return Result();
}

void TrampolineMemory::Release(std::uintptr_t slot) { m_free.push_back(slot); }

Result TrampolineMemory::Write(std::uintptr_t slot, const void* code, std::uint32_t size) {
  if (size > kSlotSize) return Failure(kInvalidArgument, "writing a trampoline longer than its slot");
  void* where = reinterpret_cast<void*>(slot);
  // Other slots of the page may be running: the page never loses execute.
  DWORD previous = 0;
  if (!VirtualProtect(where, kSlotSize, PAGE_EXECUTE_READWRITE, &previous)) {
    return SystemFailure(kProtectionFailed, "making a trampoline writable", GetLastError());
  }
  std::memcpy(where, code, size);
  // The tail is filled with int3 bytes, so a stray jump past the code traps.
  std::memset(static_cast<std::uint8_t*>(where) + size, 0xCC, kSlotSize - size);
  Result sealed;
  if (!VirtualProtect(where, kSlotSize, PAGE_EXECUTE_READ, &previous)) {
    sealed = SystemFailure(kProtectionFailed, "making a trampoline read-execute", GetLastError());
  }
  // The flush runs even when the reprotection failed, because the new bytes are already in place.
  FlushInstructionCache(GetCurrentProcess(), where, kSlotSize);
  return sealed;
}

void TrampolineMemory::FreeAll() {
  for (void* block : m_blocks) VirtualFree(block, 0, MEM_RELEASE);
  m_blocks.clear();
  m_free.clear();
  m_usedInLastBlock = 0;
}

}  // namespace detour
