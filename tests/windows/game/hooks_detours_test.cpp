// The three detours' calling contracts, outside the game: what reaches the
// game's function, with which registers and stack, and what comes back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "base/platform.h"
#include "base/platform_win.h"
#include "detour/code_block.h"
#include "game/hooks.h"
#include "game/hooks_win.h"
#include "sim_layout.h"
#include "support/scoped_platform.h"

namespace {

// What the stand-in for the game's CameraUpdate saw on entry.
struct Entry {
  std::uint32_t eax, ecx, edx, returnAddress, firstArgument, esp;
};
Entry g_entry;
bool g_fogDisabled = false;

// A call with chosen registers and one stack argument; reports where the
// stack pointer was at the call and whether the callee removed the argument.
struct CallSetup {
  std::uint32_t function, eax, ecx, edx, argument;
  std::uint32_t espAtCall;  // out
  std::uint32_t eaxAfter;   // out
};
extern "C" std::int32_t CallWithRegisters(CallSetup* setup);
asm(R"(
    .text
    .globl _CallWithRegisters
_CallWithRegisters:
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl %ebp
    movl 20(%esp), %esi
    movl %esp, %ebp
    pushl 16(%esi)
    movl %esp, 20(%esi)
    movl 4(%esi), %eax
    movl 8(%esi), %ecx
    movl 12(%esi), %edx
    call *(%esi)
    movl %eax, 24(%esi)
    movl %esp, %eax
    subl %ebp, %eax
    movl %ebp, %esp
    popl %ebp
    popl %edi
    popl %esi
    popl %ebx
    ret
)");

void AppendStore(Bytes& code, std::initializer_list<std::uint8_t> opcode, const void* where) {
  code.insert(code.end(), opcode);
  AppendWord(code, AddressOf(where));
}

class HookDetoursTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Present detour looks for the game's renderer at its fixed address;
    // in this process that holds whatever the heap put there, so only the
    // system's answer on which memory is readable keeps the look safe.
    UseWindowsPlatform();
    g_hookCalls.fogDisabled = [] { return g_fogDisabled; };
    g_cameraUpdateTrampoline = 0;
    g_visualEnvUpdateTrampoline = 0;
    g_savedPresent.store(0);
  }
  void TearDown() override {
    g_hookCalls = {};
    g_cameraUpdateTrampoline = 0;
    g_visualEnvUpdateTrampoline = 0;
    g_savedPresent.store(0);
  }

  CodeBlock m_block;
  ScopedPlatform m_platform;
};

TEST_F(HookDetoursTest, CameraUpdateDetourJumpsOnWithRegistersAndStackAsTheGamePassedThem) {
  // mov [eax], ecx, edx, [esp], [esp+4], esp into g_entry; mov eax, 0x5A5A; ret 4
  Bytes code;
  AppendStore(code, {0xA3}, &g_entry.eax);
  AppendStore(code, {0x89, 0x0D}, &g_entry.ecx);
  AppendStore(code, {0x89, 0x15}, &g_entry.edx);
  code.insert(code.end(), {0x8B, 0x04, 0x24});  // mov eax, [esp]
  AppendStore(code, {0xA3}, &g_entry.returnAddress);
  code.insert(code.end(), {0x8B, 0x44, 0x24, 0x04});  // mov eax, [esp + 4]
  AppendStore(code, {0xA3}, &g_entry.firstArgument);
  AppendStore(code, {0x89, 0x25}, &g_entry.esp);
  code.insert(code.end(), {0xB8, 0x5A, 0x5A, 0x00, 0x00, 0xC2, 0x04, 0x00});
  g_cameraUpdateTrampoline = AddressOf(m_block.Place(code));

  float matrix[16];
  for (int i = 0; i < 16; ++i) matrix[i] = static_cast<float>(i);
  CallSetup setup{AddressOf(reinterpret_cast<void*>(&CameraUpdateDetour)),
                  0x11111111,
                  0x22222222,
                  0x33333333,
                  AddressOf(matrix),
                  0,
                  0};
  g_entry = {};
  EXPECT_EQ(0, CallWithRegisters(&setup));  // the argument was removed by the game's function
  EXPECT_EQ(0x11111111u, g_entry.eax);
  EXPECT_EQ(0x22222222u, g_entry.ecx);
  EXPECT_EQ(0x33333333u, g_entry.edx);
  EXPECT_EQ(AddressOf(matrix), g_entry.firstArgument);
  EXPECT_EQ(setup.espAtCall - 4, g_entry.esp);  // entered by a jump: the game's return address on top
  EXPECT_EQ(0x5A5Au, setup.eaxAfter);
  // With nothing to write the transform, the matrix is left as the game made it.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(static_cast<float>(i), matrix[i]);
}

// Stand-in for the game's VisualEnvUpdate: writes its fog value.
std::uint32_t g_visualEnvArgument = 0;
void __attribute__((thiscall)) GameVisualEnvUpdate(void* environment, std::uint32_t argument) {
  g_visualEnvArgument = argument;
  const std::uint32_t fog = 0x3F000000;  // 0.5f
  std::memcpy(static_cast<std::uint8_t*>(environment) + sim::member::VisualEnvFog, &fog, 4);
}

TEST_F(HookDetoursTest, VisualEnvUpdateDetourZeroesTheFogAfterTheGameWhileTheSwitchIsOn) {
  g_visualEnvUpdateTrampoline = AddressOf(reinterpret_cast<void*>(&GameVisualEnvUpdate));
  alignas(4) std::uint8_t environment[sim::VisualEnvironmentSize] = {};
  for (const bool disableFog : {true, false}) {
    SCOPED_TRACE(disableFog ? "fog disabled" : "fog enabled");
    g_fogDisabled = disableFog;
    CallSetup setup{AddressOf(reinterpret_cast<void*>(&VisualEnvUpdateDetour)), 0, AddressOf(environment), 0, 77, 0, 0};
    EXPECT_EQ(0, CallWithRegisters(&setup));  // removes its one stack argument
    EXPECT_EQ(77u, g_visualEnvArgument);
    std::uint32_t fog;
    std::memcpy(&fog, environment + sim::member::VisualEnvFog, 4);
    EXPECT_EQ(disableFog ? 0u : 0x3F000000u, fog);
  }
}

// Stand-in for the swap chain's Present.
struct PresentCall {
  void* swapChain;
  std::uint32_t syncInterval, flags;
  int count;
};
PresentCall g_presentCall;
std::int32_t g_presentResult = 0;
std::int32_t __attribute__((stdcall)) GamePresent(void* swapChain, std::uint32_t syncInterval, std::uint32_t flags) {
  g_presentCall = {swapChain, syncInterval, flags, g_presentCall.count + 1};
  return g_presentResult;
}

TEST_F(HookDetoursTest, PresentDetourPassesTheGamesResultThroughUnchanged) {
  g_savedPresent.store(AddressOf(reinterpret_cast<void*>(&GamePresent)));
  int object = 0;
  const std::int32_t results[] = {0, 0x087A0001 /* DXGI_STATUS_OCCLUDED */,
                                  static_cast<std::int32_t>(0x887A0005u) /* DXGI_ERROR_DEVICE_REMOVED */};
  for (const std::int32_t result : results) {
    g_presentResult = result;
    g_presentCall = {};
    EXPECT_EQ(result, PresentDetour(&object, 1, 0x200));
    EXPECT_EQ(1, g_presentCall.count);
    EXPECT_EQ(&object, g_presentCall.swapChain);
    EXPECT_EQ(1u, g_presentCall.syncInterval);
    EXPECT_EQ(0x200u, g_presentCall.flags);
  }
}

TEST_F(HookDetoursTest, PresentDetourWithoutASavedPresentReportsAnErrorInsteadOfCrashing) {
  int object = 0;
  EXPECT_EQ(static_cast<std::int32_t>(0x887A0001u), PresentDetour(&object, 0, 0));
}

}  // namespace
