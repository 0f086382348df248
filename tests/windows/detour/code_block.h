#pragma once
// Hand-assembled x86 for the detour tests: executable memory that is
// read-execute while the tests run, as game code is.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

inline std::uint32_t AddressOf(const void* pointer) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

inline void AppendWord(Bytes& code, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) code.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// An E9 or E8 to destination, appended to code that will run at at.
inline void AppendBranch(Bytes& code, std::uint8_t opcode, std::uint32_t at, const void* destination) {
  code.push_back(opcode);
  AppendWord(code, AddressOf(destination) - (at + static_cast<std::uint32_t>(code.size()) + 4));
}

class CodeBlock {
 public:
  static constexpr std::uint32_t kSlot = 128;
  static constexpr std::uint32_t kSize = 64 * 1024;

  CodeBlock()
      : m_base(static_cast<std::uint8_t*>(VirtualAlloc(nullptr, kSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE))) {}
  ~CodeBlock() { VirtualFree(m_base, 0, MEM_RELEASE); }
  CodeBlock(const CodeBlock&) = delete;
  CodeBlock& operator=(const CodeBlock&) = delete;

  // Where the next piece of code will go.
  std::uint32_t Next() const { return AddressOf(m_base + m_used); }

  // Copies code to Next() and returns its address.
  void* Place(const Bytes& code) {
    std::uint8_t* at = m_base + m_used;
    DWORD previous = 0;
    VirtualProtect(m_base, kSize, PAGE_EXECUTE_READWRITE, &previous);
    std::memcpy(at, code.data(), code.size());
    std::memset(at + code.size(), 0xCC, kSlot - code.size());
    VirtualProtect(m_base, kSize, PAGE_EXECUTE_READ, &previous);
    FlushInstructionCache(GetCurrentProcess(), at, code.size());
    m_used += kSlot;
    return at;
  }

 private:
  std::uint8_t* m_base;
  std::uint32_t m_used = 0;
};
