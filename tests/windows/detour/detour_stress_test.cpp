#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "code_block.h"
#include "detour/detour.h"
#include "support/detour_status_of.h"

namespace {

std::atomic<long long> g_originalCalls{0};
std::atomic<long long> g_detourCalls{0};
using Add = int(__attribute__((cdecl)) *)(int, int);
std::atomic<Add> g_stressTrampoline{nullptr};

extern "C" __attribute__((noinline, cdecl)) int StressImpl(int a, int b) {
  g_originalCalls.fetch_add(1, std::memory_order_relaxed);
  return a + b;
}

struct Caller {
  Add target;
  std::atomic<bool>* stop;
  // The top of the caller's stack: the detour tells whose call it serves by
  // where its own frame lies.
  std::atomic<std::uintptr_t> stackTop{0};
  // Detour entries during the current call; touched by the caller's thread only.
  volatile int entries = 0;
  long long calls = 0;
  long long wrong = 0;
  long long detouredTwice = 0;
};

constexpr int kCallers = 3;
Caller g_callers[kCallers];

__attribute__((noinline, cdecl)) int StressDetour(int a, int b) {
  g_detourCalls.fetch_add(1, std::memory_order_relaxed);
  const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  for (Caller& caller : g_callers) {
    const std::uintptr_t top = caller.stackTop.load(std::memory_order_relaxed);
    if (frame < top && frame > top - 64 * 1024) caller.entries = caller.entries + 1;
  }
  return g_stressTrampoline.load(std::memory_order_acquire)(a, b);
}

DWORD WINAPI CallInALoop(LPVOID argument) {
  Caller& caller = *static_cast<Caller*>(argument);
  caller.stackTop.store(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
  int i = 0;
  while (!caller.stop->load(std::memory_order_relaxed)) {
    const int a = i & 0xFFFF;
    caller.entries = 0;
    if (caller.target(a, 7) != a + 7) ++caller.wrong;
    if (caller.entries > 1) ++caller.detouredTwice;
    ++caller.calls;
    ++i;
  }
  return 0;
}

// Threads call the target without pause while this thread puts the hook in
// and takes it out thousands of times: every call must arrive exactly once
// at the original, pass the detour at most once, and return its result.
// (The detour finds its caller by stack address rather than through a
// thread_local: under Wine, emulated TLS in threads suspended this often
// brought the whole process down now and then.)
TEST(DetourStress, HookingUnderCallingThreadsLosesNoCall) {
  CodeBlock block;
  // push ebp; mov ebp, esp; sub esp, 16; mov esp, ebp; pop ebp; jmp StressImpl
  Bytes code = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x10, 0x8B, 0xE5, 0x5D};
  AppendBranch(code, 0xE9, block.Next(), reinterpret_cast<void*>(&StressImpl));
  void* target = block.Place(code);
  const Bytes before(static_cast<std::uint8_t*>(target), static_cast<std::uint8_t*>(target) + 16);

  ASSERT_EQ(detour::kOk, StatusOf(detour::Initialize()));
  Add trampoline = nullptr;
  ASSERT_EQ(detour::kOk, StatusOf(detour::CreateHook(target, reinterpret_cast<void*>(&StressDetour),
                                                     reinterpret_cast<void**>(&trampoline))));
  g_stressTrampoline.store(trampoline, std::memory_order_release);

  std::atomic<bool> stop{false};
  Caller(&callers)[kCallers] = g_callers;
  HANDLE threads[kCallers];
  for (int i = 0; i < kCallers; ++i) {
    callers[i].target = reinterpret_cast<Add>(target);
    callers[i].stop = &stop;
    threads[i] = CreateThread(nullptr, 0, &CallInALoop, &callers[i], 0, nullptr);
    ASSERT_NE(nullptr, threads[i]);
  }

  // Under Wine on two cores each hold-and-release of the threads takes some
  // 20 ms with the callers busy, so this runs for about 45 s.
  constexpr int kCycles = 1000;
  int failures = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    if (StatusOf(detour::EnableHook(target)) != detour::kOk) ++failures;
    if (cycle % 100 == 99) {
      // Forget the hook and make it afresh with a new trampoline.
      if (StatusOf(detour::RemoveHook(target)) != detour::kOk) ++failures;
      if (StatusOf(detour::CreateHook(target, reinterpret_cast<void*>(&StressDetour),
                                      reinterpret_cast<void**>(&trampoline))) != detour::kOk) {
        ++failures;
      }
      g_stressTrampoline.store(trampoline, std::memory_order_release);
    } else if (StatusOf(detour::DisableHook(target)) != detour::kOk) {
      ++failures;
    }
  }
  ASSERT_EQ(detour::kOk, StatusOf(detour::EnableHook(target)));
  Sleep(20);
  stop.store(true);
  WaitForMultipleObjects(kCallers, threads, TRUE, INFINITE);
  for (HANDLE thread : threads) CloseHandle(thread);

  long long total = 0;
  long long wrong = 0;
  long long detouredTwice = 0;
  for (const Caller& caller : callers) {
    total += caller.calls;
    wrong += caller.wrong;
    detouredTwice += caller.detouredTwice;
  }
  EXPECT_EQ(0, failures);
  EXPECT_EQ(0, wrong);
  EXPECT_EQ(0, detouredTwice);
  EXPECT_EQ(total, g_originalCalls.load());
  EXPECT_GT(g_detourCalls.load(), 0);
  EXPECT_LT(g_detourCalls.load(), total);
  std::printf("%lld calls, %lld through the detour, %d cycles of enable and disable\n", total, g_detourCalls.load(),
              kCycles);

  ASSERT_EQ(detour::kOk, StatusOf(detour::Uninitialize()));
  EXPECT_EQ(before, Bytes(static_cast<std::uint8_t*>(target), static_cast<std::uint8_t*>(target) + 16));
}

// Threads that allocate and free memory without pause often hold the heap's
// lock at the moment they are suspended. Hooking must then never wait for
// that lock, or the whole process stops for good: the hooking runs on a
// thread of its own, watched with a deadline.
DWORD WINAPI AllocateInALoop(LPVOID argument) {
  const auto* stop = static_cast<const std::atomic<bool>*>(argument);
  std::vector<std::string> kept(64);
  unsigned i = 0;
  while (!stop->load(std::memory_order_relaxed)) {
    kept[i % kept.size()] = std::string(16 + i % 200, static_cast<char>('a' + i % 26));
    void* block = std::malloc(32 + i % 4000);
    std::free(block);
    ++i;
  }
  return 0;
}

struct HookingCycles {
  void* target;
  int cycles;
  int failures;
};

DWORD WINAPI EnableAndDisable(LPVOID argument) {
  auto& work = *static_cast<HookingCycles*>(argument);
  for (int cycle = 0; cycle < work.cycles; ++cycle) {
    if (StatusOf(detour::EnableHook(work.target)) != detour::kOk) ++work.failures;
    if (StatusOf(detour::DisableHook(work.target)) != detour::kOk) ++work.failures;
  }
  return 0;
}

// The hooking itself, in a process of its own (every thread of a process is
// held while code is rewritten, a watchdog thread included).
void HookBesideAllocatingThreads() {
  CodeBlock block;
  Bytes code = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x10, 0x8B, 0xE5, 0x5D};
  AppendBranch(code, 0xE9, block.Next(), reinterpret_cast<void*>(&StressImpl));
  void* target = block.Place(code);
  ASSERT_EQ(detour::kOk, StatusOf(detour::Initialize()));
  ASSERT_EQ(detour::kOk, StatusOf(detour::CreateHook(target, reinterpret_cast<void*>(&StressDetour), nullptr)));

  std::atomic<bool> stop{false};
  constexpr int kAllocators = 3;
  HANDLE allocators[kAllocators];
  for (HANDLE& thread : allocators) {
    thread = CreateThread(nullptr, 0, &AllocateInALoop, &stop, 0, nullptr);
    ASSERT_NE(nullptr, thread);
  }
  HookingCycles work{target, 300, 0};
  EnableAndDisable(&work);
  stop.store(true);
  WaitForMultipleObjects(kAllocators, allocators, TRUE, INFINITE);
  for (HANDLE thread : allocators) CloseHandle(thread);
  EXPECT_EQ(0, work.failures);
  ASSERT_EQ(detour::kOk, StatusOf(detour::Uninitialize()));
}

constexpr char kChildVariable[] = "VANTOREL_HOOKING_CHILD";

TEST(DetourStress, HookingBesideAllocatingThreadsNeverStalls) {
  if (GetEnvironmentVariableA(kChildVariable, nullptr, 0) != 0) {
    HookBesideAllocatingThreads();
    return;
  }
  char program[MAX_PATH];
  ASSERT_NE(0u, GetModuleFileNameA(nullptr, program, MAX_PATH));
  std::string command = std::string("\"") + program +
                        "\" --gtest_filter=DetourStress.HookingBesideAllocatingThreadsNeverStalls --gtest_color=no";
  SetEnvironmentVariableA(kChildVariable, "1");
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child = {};
  const BOOL started =
      CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child);
  SetEnvironmentVariableA(kChildVariable, nullptr);
  ASSERT_TRUE(started);
  const DWORD waited = WaitForSingleObject(child.hProcess, 120000);
  if (waited != WAIT_OBJECT_0) TerminateProcess(child.hProcess, 3);
  DWORD exitCode = 0;
  GetExitCodeProcess(child.hProcess, &exitCode);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  EXPECT_EQ(WAIT_OBJECT_0, waited) << "hooking stalled beside allocating threads for 120 s: a held thread's lock";
  EXPECT_EQ(0u, exitCode);
}
}  // namespace
