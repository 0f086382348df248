#pragma once
// Game memory is addressed with 32-bit addresses, as in the 32-bit game.
// Natively the tests place a stand-in game at the same low addresses, so the
// same accessors run unchanged in both builds.
#include <cstdint>
#include <cstring>

namespace game {

using Address = std::uint32_t;

inline void* ToPointer(Address address) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)); }

inline Address ToAddress(const void* pointer) {
  return static_cast<Address>(reinterpret_cast<std::uintptr_t>(pointer));
}

template <class T>
T Read(Address address) {
  T value;
  std::memcpy(&value, ToPointer(address), sizeof value);
  return value;
}

template <class T>
void Write(Address address, T value) {
  std::memcpy(ToPointer(address), &value, sizeof value);
}

// A pointer-sized game member: 0 when the game has not filled it.
inline Address ReadAddress(Address address) { return Read<std::uint32_t>(address); }

}  // namespace game
