#pragma once
// Executable memory for trampolines: fixed-size slots in blocks, written while
// their page is writable and then left read-execute.
#include <cstddef>
#include <cstdint>
#include <vector>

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

  // The address of a free slot, 0 when no memory could be had.
  std::uintptr_t Allocate();
  // Gives back a slot that never held live code.
  void Release(std::uintptr_t slot);
  // Writes code into a slot and makes its page read-execute.
  Status Write(std::uintptr_t slot, const void* code, std::uint32_t size);
  // Frees every block. No thread may be running any slot.
  void FreeAll();

 private:
  std::vector<void*> m_blocks;
  std::vector<std::uintptr_t> m_free;
  std::uint32_t m_usedInLastBlock = 0;
};

}  // namespace detour
