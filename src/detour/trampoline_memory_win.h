#pragma once
// Executable memory for trampolines: fixed-size slots in blocks, written while
// their page is writable and then left read-execute.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/result.h"
#include "detour/detour_status.h"

namespace detour {

class TrampolineMemory {
 public:
  static constexpr std::uint32_t kSlotSize = 64;
  static constexpr std::uint32_t kBlockSize = 64 * 1024;

  TrampolineMemory() = default;
  TrampolineMemory(const TrampolineMemory&) = delete;
  TrampolineMemory& operator=(const TrampolineMemory&) = delete;
  ~TrampolineMemory() { FreeAll(); }

  // A free slot's address in *slot; kOutOfMemory, with the system's words,
  // when no memory could be had.
  Result Allocate(std::uintptr_t* slot);
  // Gives back a slot that never held live code.
  void Release(std::uintptr_t slot);
  // Writes code into a slot and makes its page read-execute.
  Result Write(std::uintptr_t slot, const void* code, std::uint32_t size);
  // Frees every block. No thread may be running any slot.
  void FreeAll();

 private:
  std::vector<void*> m_blocks;
  std::vector<std::uintptr_t> m_free;
  std::uint32_t m_usedInLastBlock = 0;
};

}  // namespace detour
