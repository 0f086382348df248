/*
 * Gives g_gameCalls working implementations that reach game code directly. A virtual operation is
 * found by reading the object's table pointer and indexing its four-byte entries, while the debug
 * drawer functions are called at their fixed build addresses. Each wrapper casts the address it
 * found to a thiscall function type, so the receiver travels in ECX as the game expects.
 * UseGameBuildCalls has to run before anything calls through g_gameCalls, whose entries otherwise
 * stay null.
 */
#include "game/game_calls_win.h"

#include "game/game_build.h"

namespace game {
namespace {

// The game's member functions take their receiver in ECX and clean their own
// stack arguments.
using NoArgsOperation = Address(__attribute__((thiscall)) *)(Address self);
using BoolBoolOperation = void(__attribute__((thiscall)) *)(Address self, int first, int second);
using BoolOperation = void(__attribute__((thiscall)) *)(Address self, int value);
using DrawOperation = void(__attribute__((thiscall)) *)(Address self, const float* first, const float* second,
                                                        std::uint32_t colour);
using GetterFunction = Address (*)();

// The object's first word is its table of virtual functions, and entries sit four bytes apart, so
// operation 13 is read at table + 52. Both reads follow the address as given, so object must be a
// live object with a table.
Address VirtualEntry(Address object, int operation) {
  return ReadAddress(ReadAddress(object) + static_cast<Address>(operation) * 4);
}

template <class F>
F FunctionAt(Address address) {
  return reinterpret_cast<F>(ToPointer(address));
}

Address CallVirtualNoArgs(Address object, int operation) {
  return FunctionAt<NoArgsOperation>(VirtualEntry(object, operation))(object);
}

// The bools widen to the int parameters of the thiscall type, taking one stack slot each.
void CallVirtualBoolBool(Address object, int operation, bool first, bool second) {
  FunctionAt<BoolBoolOperation>(VirtualEntry(object, operation))(object, first, second);
}

void CallVirtualBool(Address object, int operation, bool value) {
  FunctionAt<BoolOperation>(VirtualEntry(object, operation))(object, value);
}

// A plain function with no receiver, called at its fixed address.
Address CallGetDebugDrawer() { return FunctionAt<GetterFunction>(address::GetDebugDrawer)(); }

// Rectangle and line share one call shape, with the drawer as receiver; only the fixed address
// differs.
void CallDrawRectangle(Address drawer, const float* first, const float* second, std::uint32_t colour) {
  FunctionAt<DrawOperation>(address::DebugDrawerRectangle)(drawer, first, second, colour);
}

void CallDrawLine(Address drawer, const float* from, const float* to, std::uint32_t colour) {
  FunctionAt<DrawOperation>(address::DebugDrawerLine)(drawer, from, to, colour);
}

}  // namespace

// Every entry is overwritten, so calling this again leaves the same result.
void UseGameBuildCalls() {
  g_gameCalls.virtualNoArgs = &CallVirtualNoArgs;
  g_gameCalls.virtualBoolBool = &CallVirtualBoolBool;
  g_gameCalls.virtualBool = &CallVirtualBool;
  g_gameCalls.getDebugDrawer = &CallGetDebugDrawer;
  g_gameCalls.drawRectangle = &CallDrawRectangle;
  g_gameCalls.drawLine = &CallDrawLine;
}

}  // namespace game
