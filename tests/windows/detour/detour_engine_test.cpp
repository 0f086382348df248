/*
 * Exercises the x86 detour engine on compiled functions and on hand-assembled prologues placed in
 * a CodeBlock. Every target computes a * 10 + b, the detour adds 1000 through the trampoline, and
 * the counters show which path each call took. Tests cover the create, enable, disable and remove
 * order, restored bytes and page protection, status codes for misuse, error text with the system's
 * words, and threads parked inside the patched bytes being moved. The fixture initialises the
 * engine before each test and expects Uninitialize to succeed after it, so a test that
 * uninitialises must initialise again before it ends.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "base/platform.h"
#include "code_block.h"
#include "detour/detour.h"
#include "support/detour_status_of.h"

namespace {

// Every target computes a * 10 + b and counts itself.
int g_originalCalls = 0;
// Counts calls that went through CombineDetour; a call through the trampoline or to an unhooked
// target leaves it alone.
int g_detourCalls = 0;
// Counts the calls made by the shape whose first instruction is a relative call.
int g_helperCalls = 0;

using Combine = int(__attribute__((cdecl)) *)(int, int);
// CreateHook writes the trampoline address here; CombineDetour calls through it, so it must be set
// before the hook is enabled.
Combine g_trampoline = nullptr;

// C linkage, a fixed calling convention and no inlining give the hand-assembled jumps one real
// function body to land on.
extern "C" __attribute__((noinline, cdecl)) int CombineImpl(int a, int b) {
  ++g_originalCalls;
  return a * 10 + b;
}

extern "C" __attribute__((noinline, cdecl)) void Helper() { ++g_helperCalls; }

// With arguments 3 and 4 a hooked call gives 34 + 1000 = 1034, and the original runs once through
// the trampoline.
__attribute__((noinline, cdecl)) int CombineDetour(int a, int b) {
  ++g_detourCalls;
  return g_trampoline(a, b) + 1000;
}

// Compiled targets of a few shapes.
__attribute__((noinline, cdecl, optimize("no-omit-frame-pointer"))) int CompiledWithFrame(int a, int b) {
  // The volatile array forces a stack frame with locals, so the prologue holds more than one
  // instruction.
  volatile int scratch[4] = {a, b, a, b};
  ++g_originalCalls;
  return scratch[0] * 10 + scratch[3];
}

__attribute__((noinline, cdecl)) int CompiledLeaf(int a, int b) {
  // The empty asm with a memory clobber is a compiler barrier that keeps the counter update from
  // being merged away.
  asm volatile("" ::: "memory");
  ++g_originalCalls;
  return a * 10 + b;
}

// The loop puts a backward branch into the body; with a = 3 the sum is 30, then b is added.
__attribute__((noinline, cdecl)) int CompiledLoop(int a, int b) {
  int sum = 0;
  for (int i = 0; i < a; ++i) {
    sum += 10;
    // Tying sum to a register through asm stops the compiler from turning the loop into a
    // multiply.
    asm volatile("" : "+r"(sum));
  }
  ++g_originalCalls;
  return sum + b;
}

// helperCallsPerCall is the number of Helper calls one call of the target makes.
struct TargetShape {
  const char* name;
  std::function<void*(CodeBlock&)> make;
  int helperCallsPerCall;
};

// Each hand-assembled shape runs a prologue whose effects cancel out and then jumps with E9 to
// CombineImpl, so the arguments arrive unchanged and the result stays a * 10 + b.
std::vector<TargetShape> Shapes() {
  return {
      {"compiled, frame pointer", [](CodeBlock&) { return reinterpret_cast<void*>(&CompiledWithFrame); }, 0},
      {"compiled, leaf", [](CodeBlock&) { return reinterpret_cast<void*>(&CompiledLeaf); }, 0},
      {"compiled, loop", [](CodeBlock&) { return reinterpret_cast<void*>(&CompiledLoop); }, 0},
      {"frame set-up: push ebp; mov ebp, esp; sub esp, 16",
       [](CodeBlock& block) {
         // push ebp; mov ebp, esp; sub esp, 16; mov esp, ebp; pop ebp leaves the stack as it was
         // before the jump.
         Bytes code = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x10, 0x8B, 0xE5, 0x5D};
         AppendBranch(code, 0xE9, block.Next(), reinterpret_cast<void*>(&CombineImpl));
         return block.Place(code);
       },
       0},
      {"stack adjustment: sub esp, 16; add esp, 16",
       [](CodeBlock& block) {
         Bytes code = {0x83, 0xEC, 0x10, 0x83, 0xC4, 0x10};
         AppendBranch(code, 0xE9, block.Next(), reinterpret_cast<void*>(&CombineImpl));
         return block.Place(code);
       },
       0},
      {"exception frame: push -1; push imm32; mov eax, fs:[0]",
       [](CodeBlock& block) {
         // The two pushes are undone by add esp, 8, and eax is free under cdecl, so the read of
         // fs:[0] does no harm.
         Bytes code = {0x6A, 0xFF, 0x68, 0x78, 0x56, 0x34, 0x12, 0x64, 0xA1, 0x00, 0x00, 0x00, 0x00, 0x83, 0xC4, 0x08};
         AppendBranch(code, 0xE9, block.Next(), reinterpret_cast<void*>(&CombineImpl));
         return block.Place(code);
       },
       0},
      {"relative call first",
       [](CodeBlock& block) {
         Bytes code;
         // A relative call in the first five bytes must still reach Helper once copied elsewhere;
         // Helper takes no arguments, so the stack stays balanced.
         AppendBranch(code, 0xE8, block.Next(), reinterpret_cast<void*>(&Helper));
         AppendBranch(code, 0xE9, block.Next(), reinterpret_cast<void*>(&CombineImpl));
         return block.Place(code);
       },
       1},
      {"relative jump: a thunk",
       [](CodeBlock& block) {
         Bytes code;
         // The jump alone is exactly the five bytes the patch replaces.
         AppendBranch(code, 0xE9, block.Next(), reinterpret_cast<void*>(&CombineImpl));
         return block.Place(code);
       },
       0},
      {"short jump: push ebp; mov ebp, esp; pop ebp; jmp +2",
       [](CodeBlock& block) {
         // The short jump straddles the five-byte patch and lands beyond the copied bytes,
         // skipping the two int3 bytes to reach the E9.
         Bytes code = {0x55, 0x8B, 0xEC, 0x5D, 0xEB, 0x02, 0xCC, 0xCC};
         AppendBranch(code, 0xE9, block.Next(), reinterpret_cast<void*>(&CombineImpl));
         return block.Place(code);
       },
       0},
      {"short conditional jump: cmp eax, eax; jz +3",
       [](CodeBlock& block) {
         // cmp eax, eax always sets ZF, so the jz always skips the int3 bytes, and the trampoline
         // works only if the jump still reaches the E9.
         Bytes code = {0x39, 0xC0, 0x74, 0x03, 0xCC, 0xCC, 0xCC};
         AppendBranch(code, 0xE9, block.Next(), reinterpret_cast<void*>(&CombineImpl));
         return block.Place(code);
       },
       0},
  };
}

Bytes BytesAt(const void* address, std::size_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(address);
  return Bytes(bytes, bytes + count);
}

// Reads the current protection of the page holding address.
DWORD ProtectionOf(const void* address) {
  MEMORY_BASIC_INFORMATION info{};
  VirtualQuery(address, &info, sizeof info);
  return info.Protect;
}

class DetourEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(detour::kOk, StatusOf(detour::Initialize()));
    g_originalCalls = g_detourCalls = g_helperCalls = 0;
    g_trampoline = nullptr;
  }
  void TearDown() override { EXPECT_EQ(detour::kOk, StatusOf(detour::Uninitialize())); }

  CodeBlock m_block;
};

// Each shape runs through the whole life of a hook. The three original calls are the unhooked
// call, the call the detour passes on, and the direct trampoline call; the helper count grows by
// the same three calls.
TEST_F(DetourEngineTest, HookedTargetsReachTheDetourAndTrampolinesTheOriginal) {
  for (const TargetShape& shape : Shapes()) {
    SCOPED_TRACE(shape.name);
    void* target = shape.make(m_block);
    const Combine call = reinterpret_cast<Combine>(target);
    const Bytes before = BytesAt(target, 16);
    g_originalCalls = g_detourCalls = g_helperCalls = 0;

    EXPECT_EQ(34, call(3, 4));
    ASSERT_EQ(detour::kOk, StatusOf(detour::CreateHook(target, reinterpret_cast<void*>(&CombineDetour),
                                                       reinterpret_cast<void**>(&g_trampoline))));
    // Creating only builds the trampoline; the target's bytes change only when the hook is
    // enabled, and the trampoline page is left read-execute.
    EXPECT_EQ(before, BytesAt(target, 16)) << "creating changes nothing yet";
    EXPECT_EQ(static_cast<DWORD>(PAGE_EXECUTE_READ), ProtectionOf(reinterpret_cast<void*>(g_trampoline)));

    ASSERT_EQ(detour::kOk, StatusOf(detour::EnableHook(target)));
    EXPECT_EQ(1034, call(3, 4));
    EXPECT_EQ(1, g_detourCalls);
    EXPECT_EQ(59, g_trampoline(5, 9));
    EXPECT_EQ(1, g_detourCalls);
    EXPECT_EQ(3, g_originalCalls);
    EXPECT_EQ(3 * shape.helperCallsPerCall, g_helperCalls);

    // Disabling puts the original bytes back, and the call then skips the detour and gives 12.
    ASSERT_EQ(detour::kOk, StatusOf(detour::DisableHook(target)));
    EXPECT_EQ(before, BytesAt(target, 16));
    EXPECT_EQ(12, call(1, 2));
    EXPECT_EQ(1, g_detourCalls);

    ASSERT_EQ(detour::kOk, StatusOf(detour::EnableHook(target)));
    EXPECT_EQ(1012, call(1, 2));
    // Removing an enabled hook also restores the bytes; the only detour calls were the two hooked
    // calls, 1034 and 1012.
    ASSERT_EQ(detour::kOk, StatusOf(detour::RemoveHook(target)));
    EXPECT_EQ(before, BytesAt(target, 16));
    EXPECT_EQ(12, call(1, 2));
    EXPECT_EQ(2, g_detourCalls);
  }
}

// After enabling, the page must be back to read-execute, as CodeBlock leaves it, and the five-byte
// E9 must aim at the detour.
TEST_F(DetourEngineTest, EnablingLeavesTheTargetProtectionAsItWas) {
  Bytes code = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x10, 0x8B, 0xE5, 0x5D};
  AppendBranch(code, 0xE9, m_block.Next(), reinterpret_cast<void*>(&CombineImpl));
  void* target = m_block.Place(code);
  ASSERT_EQ(detour::kOk, StatusOf(detour::CreateHook(target, reinterpret_cast<void*>(&CombineDetour),
                                                     reinterpret_cast<void**>(&g_trampoline))));
  ASSERT_EQ(detour::kOk, StatusOf(detour::EnableHook(target)));
  EXPECT_EQ(static_cast<DWORD>(PAGE_EXECUTE_READ), ProtectionOf(target));
  // The jump to the detour, relative to the end of the patch.
  const Bytes patch = BytesAt(target, 5);
  EXPECT_EQ(0xE9, patch[0]);
  std::int32_t displacement;
  std::memcpy(&displacement, patch.data() + 1, 4);
  EXPECT_EQ(AddressOf(reinterpret_cast<void*>(&CombineDetour)), AddressOf(target) + 5 + displacement);
}

TEST_F(DetourEngineTest, TargetTooShortIsRefusedAndLeftAlone) {
  // Four bytes are fewer than the five-byte jump needs, so the hook is refused. The trampoline
  // out-parameter keeps its sentinel 1, no hook is recorded, and the function still returns 1.
  void* target = m_block.Place({0x31, 0xC0, 0x40, 0xC3});  // xor eax, eax; inc eax; ret
  const Bytes before = BytesAt(target, 8);
  void* trampoline = reinterpret_cast<void*>(1);
  EXPECT_EQ(detour::kUnsupportedFunction,
            StatusOf(detour::CreateHook(target, reinterpret_cast<void*>(&CombineDetour), &trampoline)));
  EXPECT_EQ(reinterpret_cast<void*>(1), trampoline);
  EXPECT_EQ(detour::kNotCreated, StatusOf(detour::EnableHook(target)));
  EXPECT_EQ(before, BytesAt(target, 8));
  EXPECT_EQ(1, reinterpret_cast<int (*)()>(target)());
}

TEST_F(DetourEngineTest, OperationsReportMisuse) {
  Bytes code = {0x55, 0x8B, 0xEC, 0x5D};
  AppendBranch(code, 0xE9, m_block.Next(), reinterpret_cast<void*>(&CombineImpl));
  void* target = m_block.Place(code);
  void* detourFunction = reinterpret_cast<void*>(&CombineDetour);
  // A static array lives in non-executable data, so it is refused as a target even though its
  // bytes look like a prologue.
  static std::uint8_t data[64] = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x10};

  EXPECT_EQ(detour::kAlreadyInitialized, StatusOf(detour::Initialize()));
  EXPECT_EQ(detour::kInvalidArgument, StatusOf(detour::CreateHook(nullptr, detourFunction, nullptr)));
  EXPECT_EQ(detour::kInvalidArgument, StatusOf(detour::CreateHook(target, nullptr, nullptr)));
  EXPECT_EQ(detour::kNotExecutable, StatusOf(detour::CreateHook(data, detourFunction, nullptr)));
  EXPECT_EQ(detour::kNotCreated, StatusOf(detour::EnableHook(target)));
  EXPECT_EQ(detour::kNotCreated, StatusOf(detour::DisableHook(target)));
  EXPECT_EQ(detour::kNotCreated, StatusOf(detour::RemoveHook(target)));
  // A null trampoline out-parameter is accepted.
  ASSERT_EQ(detour::kOk, StatusOf(detour::CreateHook(target, detourFunction, nullptr)));
  EXPECT_EQ(detour::kAlreadyCreated, StatusOf(detour::CreateHook(target, detourFunction, nullptr)));
  EXPECT_EQ(detour::kNotEnabled, StatusOf(detour::DisableHook(target)));
  EXPECT_EQ(detour::kOk, StatusOf(detour::EnableHook(target)));
  EXPECT_EQ(detour::kAlreadyEnabled, StatusOf(detour::EnableHook(target)));

  // After Uninitialize every call reports not initialised, so the engine is initialised again for
  // TearDown.
  ASSERT_EQ(detour::kOk, StatusOf(detour::Uninitialize()));
  EXPECT_EQ(detour::kNotInitialized, StatusOf(detour::Uninitialize()));
  EXPECT_EQ(detour::kNotInitialized, StatusOf(detour::CreateHook(target, detourFunction, nullptr)));
  EXPECT_EQ(detour::kNotInitialized, StatusOf(detour::EnableHook(target)));
  ASSERT_EQ(detour::kOk, StatusOf(detour::Initialize()));
}

// A refusal names the step and the target; a refused system call adds the
// system's own words, read right after it, to the engine's.
TEST_F(DetourEngineTest, FailuresNameTheStepTheStatusAndTheSystemsWords) {
  Bytes code = {0x55, 0x8B, 0xEC, 0x5D};
  AppendBranch(code, 0xE9, m_block.Next(), reinterpret_cast<void*>(&CombineImpl));
  void* target = m_block.Place(code);
  char address[16];
  // The step text names the target in this same 0x%08X form.
  std::snprintf(address, sizeof address, "0x%08X", static_cast<unsigned>(AddressOf(target)));

  const Result notCreated = detour::EnableHook(target);
  EXPECT_EQ(detour::kNotCreated, StatusOf(notCreated));
  EXPECT_EQ("not hooked", notCreated.Cause());
  EXPECT_EQ(std::string("enabling the hook at ") + address, notCreated.Step());

  ASSERT_EQ(detour::kOk, StatusOf(detour::CreateHook(target, reinterpret_cast<void*>(&CombineDetour), nullptr)));
  // With the target's page gone, the protection change is refused; the
  // error the system gives for it is the one the words must name.
  ASSERT_TRUE(VirtualFree(target, 1, MEM_DECOMMIT));
  DWORD previous = 0;
  ASSERT_FALSE(VirtualProtect(target, 5, PAGE_EXECUTE_READWRITE, &previous));
  const DWORD refusal = GetLastError();
  SetLastError(0);

  const Result refused = detour::EnableHook(target);
  EXPECT_EQ(detour::kProtectionFailed, StatusOf(refused));
  EXPECT_EQ(std::string("memory protection could not be changed: ") + g_platform.errorText(refusal), refused.Cause());
  EXPECT_NE(std::string::npos, refused.Step().find(address)) << refused.Step();
  // Removing the hook that never got enabled still succeeds.
  EXPECT_EQ(detour::kOk, StatusOf(detour::RemoveHook(target)));
}

// Target 0 is enabled, target 2 is enabled and then removed, and target 1 is enabled last.
// Uninitialize must restore every target, so each then gives 5 * 10 + 6 = 56 without reaching the
// detour.
TEST_F(DetourEngineTest, UninitializeRestoresEveryTarget) {
  void* targets[3];
  Bytes before[3];
  for (int i = 0; i < 3; ++i) {
    Bytes code = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x10, 0x8B, 0xE5, 0x5D};
    AppendBranch(code, 0xE9, m_block.Next(), reinterpret_cast<void*>(&CombineImpl));
    targets[i] = m_block.Place(code);
    before[i] = BytesAt(targets[i], 16);
    ASSERT_EQ(detour::kOk, StatusOf(detour::CreateHook(targets[i], reinterpret_cast<void*>(&CombineDetour),
                                                       reinterpret_cast<void**>(&g_trampoline))));
  }
  ASSERT_EQ(detour::kOk, StatusOf(detour::EnableHook(targets[0])));
  ASSERT_EQ(detour::kOk, StatusOf(detour::EnableHook(targets[2])));
  ASSERT_EQ(detour::kOk, StatusOf(detour::RemoveHook(targets[2])));
  ASSERT_EQ(detour::kOk, StatusOf(detour::EnableHook(targets[1])));
  EXPECT_NE(before[0], BytesAt(targets[0], 16));

  ASSERT_EQ(detour::kOk, StatusOf(detour::Uninitialize()));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(before[i], BytesAt(targets[i], 16)) << "target " << i;
    EXPECT_EQ(56, reinterpret_cast<Combine>(targets[i])(5, 6));
  }
  EXPECT_EQ(0, g_detourCalls);
  ASSERT_EQ(detour::kOk, StatusOf(detour::Initialize()));
}

// The first trampoline must keep running the original after removal. Creating the hook again gives
// a new trampoline, and the hooked call then gives 1078.
TEST_F(DetourEngineTest, RemovedHookKeepsItsTrampolineWorkingAndCanBeCreatedAgain) {
  Bytes code = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x10, 0x8B, 0xE5, 0x5D};
  AppendBranch(code, 0xE9, m_block.Next(), reinterpret_cast<void*>(&CombineImpl));
  void* target = m_block.Place(code);
  Combine first = nullptr;
  ASSERT_EQ(detour::kOk, StatusOf(detour::CreateHook(target, reinterpret_cast<void*>(&CombineDetour),
                                                     reinterpret_cast<void**>(&first))));
  ASSERT_EQ(detour::kOk, StatusOf(detour::EnableHook(target)));
  ASSERT_EQ(detour::kOk, StatusOf(detour::RemoveHook(target)));
  // A thread that fetched the trampoline before the removal still gets the original.
  EXPECT_EQ(78, first(7, 8));
  ASSERT_EQ(detour::kOk, StatusOf(detour::CreateHook(target, reinterpret_cast<void*>(&CombineDetour),
                                                     reinterpret_cast<void**>(&g_trampoline))));
  EXPECT_NE(reinterpret_cast<void*>(first), reinterpret_cast<void*>(g_trampoline));
  ASSERT_EQ(detour::kOk, StatusOf(detour::EnableHook(target)));
  EXPECT_EQ(1078, reinterpret_cast<Combine>(target)(7, 8));
}

// A thread held at a chosen instruction with a prepared stack; when it runs,
// whatever it returns is stored and the thread ends.
class ParkedThread {
 public:
  // Builds an end stub that stores eax in m_result and calls ExitThread(0), then rewrites a
  // suspended thread's context to start at eip. The return address on the prepared stack points to
  // that stub, and Ready is true only when both context calls succeed.
  ParkedThread(CodeBlock& block, std::uint32_t eip, std::uint32_t ecx, std::vector<std::uint32_t> stackAboveReturn,
               bool pushFramePointer) {
    Bytes stub = {0xA3};  // mov [m_result], eax
    AppendWord(stub, AddressOf(&m_result));
    stub.insert(stub.end(), {0x6A, 0x00, 0xB8});  // push 0; mov eax, ExitThread
    AppendWord(stub, AddressOf(reinterpret_cast<void*>(&ExitThread)));
    stub.insert(stub.end(), {0xFF, 0xD0});  // call eax
    void* end = block.Place(stub);

    m_thread = CreateThread(nullptr, 0, &Idle, nullptr, CREATE_SUSPENDED, nullptr);
    CONTEXT context{};
    context.ContextFlags = CONTEXT_FULL;
    if (!GetThreadContext(m_thread, &context)) return;
    // The frame goes on the thread's own stack, well below where it starts.
    std::vector<std::uint32_t> words;
    // With pushFramePointer the stack reads saved ebp, return address, arguments, as it would just
    // after push ebp.
    if (pushFramePointer) words.push_back(0x0BADF00D);  // the caller's ebp, as push ebp left it
    words.push_back(AddressOf(end));
    words.insert(words.end(), stackAboveReturn.begin(), stackAboveReturn.end());
    // The frame sits 1024 bytes below the thread's current esp, aligned down to 16.
    const std::uint32_t esp = (context.Esp - 1024 - static_cast<std::uint32_t>(words.size()) * 4) & ~15u;
    std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(esp)), words.data(), words.size() * 4);
    context.Eip = eip;
    context.Esp = esp;
    context.Ebp = esp;
    context.Ecx = ecx;
    // The flags as test ecx, ecx leaves them.
    context.EFlags = (context.EFlags & ~kZeroFlag) | (ecx == 0 ? kZeroFlag : 0);
    m_ready = SetThreadContext(m_thread, &context) != FALSE;
  }
  ~ParkedThread() {
    // A thread that never ended is terminated so that no suspended thread outlives the object.
    if (WaitForSingleObject(m_thread, 0) != WAIT_OBJECT_0) TerminateThread(m_thread, 1);
    CloseHandle(m_thread);
  }
  ParkedThread(const ParkedThread&) = delete;
  ParkedThread& operator=(const ParkedThread&) = delete;

  bool Ready() const { return m_ready; }
  // Shows where the engine left the parked thread's instruction pointer after enabling or
  // disabling.
  std::uint32_t Eip() const {
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    GetThreadContext(m_thread, &context);
    return context.Eip;
  }
  // Lets it run to the end; false if it did not end in time.
  bool Run() {
    ResumeThread(m_thread);
    return WaitForSingleObject(m_thread, 5000) == WAIT_OBJECT_0;
  }
  // Written by the stub the compiler cannot see.
  std::uint32_t Result() const { return *static_cast<const volatile std::uint32_t*>(&m_result); }

 private:
  // ZF is bit 6 of EFLAGS.
  static constexpr DWORD kZeroFlag = 0x40;
  static DWORD WINAPI Idle(LPVOID) { return 0; }

  HANDLE m_thread = nullptr;
  // All ones until the stub stores a real result.
  std::uint32_t m_result = 0xFFFFFFFF;
  bool m_ready = false;
};

// The patch covers test, jz and lea at offsets 0, 2 and 4. In the trampoline the two-byte jz
// becomes a six-byte jz, so the lea moves from 4 to 8.
TEST_F(DetourEngineTest, ThreadsInsideTheReplacedBytesAreMovedToTheMatchingInstruction) {
  // fastcall f(x) = x == 0 ? 42 : x + 100, with a short jz among the first
  // instructions, which grows by four bytes in the trampoline.
  const Bytes code = {0x85, 0xC9,                    // 0: test ecx, ecx
                      0x74, 0x06,                    // 2: jz 10
                      0x8D, 0x41, 0x64,              // 4: lea eax, [ecx + 100]
                      0xC3,                          // 7: ret
                      0xCC, 0xCC,                    //
                      0xB8, 0x2A, 0x00, 0x00, 0x00,  // 10: mov eax, 42
                      0xC3};                         // 15: ret
  void* target = m_block.Place(code);
  Bytes detourCode = {0xB8, 0xE7, 0x03, 0x00, 0x00, 0xC3};  // mov eax, 999; ret
  void* detourFunction = m_block.Place(detourCode);
  void* trampoline = nullptr;
  ASSERT_EQ(detour::kOk, StatusOf(detour::CreateHook(target, detourFunction, &trampoline)));
  // The trampoline alone runs the original: 0 gives 42, and 5 gives 5 + 100 = 105.
  EXPECT_EQ(42, reinterpret_cast<int(__attribute__((fastcall))*)(int)>(trampoline)(0));
  EXPECT_EQ(105, reinterpret_cast<int(__attribute__((fastcall))*)(int)>(trampoline)(5));

  const std::uint32_t t = AddressOf(target);
  const std::uint32_t j = AddressOf(trampoline);
  // Held at the jz (taken and not taken), and at the lea after it.
  struct Case {
    std::uint32_t ecx, targetOffset, trampolineOffset, result;
  };
  // At the jz with ecx 0 the branch is taken for 42; with ecx 7 it falls through for 107; at the
  // lea, moved from +4 to +8, ecx 9 gives 109.
  const Case cases[] = {{0, 2, 2, 42}, {7, 2, 2, 107}, {9, 4, 8, 109}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at +" << c.targetOffset << " ecx " << c.ecx);
    ParkedThread into(m_block, t + c.targetOffset, c.ecx, {}, false);
    ASSERT_TRUE(into.Ready());
    ASSERT_EQ(detour::kOk, StatusOf(detour::EnableHook(target)));
    EXPECT_EQ(j + c.trampolineOffset, into.Eip());
    ASSERT_TRUE(into.Run());
    EXPECT_EQ(c.result, into.Result());

    // And back: held in the trampoline when the target is restored.
    ParkedThread outOf(m_block, j + c.trampolineOffset, c.ecx, {}, false);
    ASSERT_TRUE(outOf.Ready());
    ASSERT_EQ(detour::kOk, StatusOf(detour::DisableHook(target)));
    EXPECT_EQ(t + c.targetOffset, outOf.Eip());
    ASSERT_TRUE(outOf.Run());
    EXPECT_EQ(c.result, outOf.Result());
  }

  // A thread at the target's first byte simply runs the patch.
  ParkedThread atStart(m_block, t, 3, {}, false);
  ASSERT_TRUE(atStart.Ready());
  ASSERT_EQ(detour::kOk, StatusOf(detour::EnableHook(target)));
  EXPECT_EQ(t, atStart.Eip());
  ASSERT_TRUE(atStart.Run());
  EXPECT_EQ(999u, atStart.Result());

  // A thread at the trampoline's first byte has come through the detour: it
  // finishes the original in the trampoline rather than meet the detour again.
  ParkedThread atTrampolineStart(m_block, j, 3, {}, false);
  ASSERT_TRUE(atTrampolineStart.Ready());
  ASSERT_EQ(detour::kOk, StatusOf(detour::DisableHook(target)));
  EXPECT_EQ(j, atTrampolineStart.Eip());
  ASSERT_EQ(detour::kOk, StatusOf(detour::EnableHook(target)));
  ASSERT_TRUE(atTrampolineStart.Run());
  EXPECT_EQ(103u, atTrampolineStart.Result());
}

// Parked at target + 1, the thread moves to trampoline + 1. It then runs the rest of the prologue
// on the prepared stack and reaches CombineImpl with 4 and 2 for 42, without a detour call.
TEST_F(DetourEngineTest, ThreadHeldAfterPushEbpContinuesInTheTrampoline) {
  Bytes code = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x10, 0x8B, 0xE5, 0x5D};
  AppendBranch(code, 0xE9, m_block.Next(), reinterpret_cast<void*>(&CombineImpl));
  void* target = m_block.Place(code);
  ASSERT_EQ(detour::kOk, StatusOf(detour::CreateHook(target, reinterpret_cast<void*>(&CombineDetour),
                                                     reinterpret_cast<void**>(&g_trampoline))));
  // Stopped after push ebp, about to run mov ebp, esp, with arguments 4 and 2.
  ParkedThread thread(m_block, AddressOf(target) + 1, 0, {4, 2}, true);
  ASSERT_TRUE(thread.Ready());
  ASSERT_EQ(detour::kOk, StatusOf(detour::EnableHook(target)));
  EXPECT_EQ(AddressOf(reinterpret_cast<void*>(g_trampoline)) + 1, thread.Eip());
  ASSERT_TRUE(thread.Run());
  EXPECT_EQ(42u, thread.Result());
  EXPECT_EQ(0, g_detourCalls);
}

}  // namespace
