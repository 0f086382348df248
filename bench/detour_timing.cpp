// Timing of the detour engine under Wine: the extra cost of a call through a
// hooked function and its trampoline over the unhooked call, and how long
// putting a hook in (and taking it out) takes while other threads are busy.
// Prints figures; asserts nothing.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "detour/detour.h"

namespace {

using Add = int(__attribute__((cdecl)) *)(int, int);
Add g_trampoline = nullptr;

extern "C" __attribute__((noinline, cdecl)) int AddImpl(int a, int b) {
  asm volatile("");
  return a + b;
}

// The detour does nothing but hand over, so what is measured is the path.
__attribute__((noinline, cdecl)) int AddDetour(int a, int b) { return g_trampoline(a, b); }

__attribute__((noinline, cdecl, optimize("no-omit-frame-pointer"))) int CompiledAdd(int a, int b) {
  volatile int sum = a + b;
  return sum;
}

// push ebp; mov ebp, esp; sub esp, 16; mov esp, ebp; pop ebp; jmp AddImpl
void* PlaceFramePrologue() {
  auto* code = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  const std::uint8_t prologue[] = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x10, 0x8B, 0xE5, 0x5D, 0xE9};
  std::memcpy(code, prologue, sizeof prologue);
  const std::uint32_t end = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(code)) + sizeof prologue + 4;
  const std::uint32_t displacement = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&AddImpl)) - end;
  std::memcpy(code + sizeof prologue, &displacement, 4);
  DWORD previous = 0;
  VirtualProtect(code, 4096, PAGE_EXECUTE_READ, &previous);
  FlushInstructionCache(GetCurrentProcess(), code, 4096);
  return code;
}

double Now() {
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / frequency;
}

// Best of several runs, in nanoseconds per call.
double NanosecondsPerCall(Add function) {
  constexpr int kCalls = 20000000;
  double best = 1e30;
  for (int run = 0; run < 7; ++run) {
    Add volatile target = function;
    int sum = 0;
    const double start = Now();
    for (int i = 0; i < kCalls; ++i) sum += target(i, 1);
    const double elapsed = Now() - start;
    asm volatile("" ::"r"(sum));
    best = std::min(best, elapsed * 1e9 / kCalls);
  }
  return best;
}

void CallCost(const char* name, void* target) {
  const Add call = reinterpret_cast<Add>(target);
  const double plain = NanosecondsPerCall(call);
  if (!detour::CreateHook(target, reinterpret_cast<void*>(&AddDetour), reinterpret_cast<void**>(&g_trampoline)).Ok() ||
      !detour::EnableHook(target).Ok()) {
    std::printf("%s: could not hook\n", name);
    return;
  }
  const double hooked = NanosecondsPerCall(call);
  const double trampoline = NanosecondsPerCall(g_trampoline);
  if (!detour::RemoveHook(target).Ok()) std::printf("%s: could not remove the hook; the figures stand\n", name);
  std::printf("%-34s direct %6.2f ns  hooked %6.2f ns  trampoline %6.2f ns  extra %5.2f ns/call\n", name, plain, hooked,
              trampoline, hooked - plain);
}

std::atomic<bool> g_stop{false};
std::atomic<long long> g_busyCalls{0};

DWORD WINAPI Busy(LPVOID argument) {
  const Add call = reinterpret_cast<Add>(argument);
  long long calls = 0;
  while (!g_stop.load(std::memory_order_relaxed)) {
    call(static_cast<int>(calls), 1);
    ++calls;
  }
  g_busyCalls += calls;
  return 0;
}

void EnableTime(void* target, int busyThreads) {
  g_stop = false;
  std::vector<HANDLE> threads;
  for (int i = 0; i < busyThreads; ++i) threads.push_back(CreateThread(nullptr, 0, &Busy, target, 0, nullptr));
  Sleep(50);
  if (!detour::CreateHook(target, reinterpret_cast<void*>(&AddDetour), reinterpret_cast<void**>(&g_trampoline)).Ok()) {
    std::printf("could not create the hook\n");
    return;
  }
  constexpr int kRepeats = 40;
  std::vector<double> enable, disable;
  for (int i = 0; i < kRepeats; ++i) {
    double start = Now();
    const Result enabled = detour::EnableHook(target);
    enable.push_back((Now() - start) * 1e3);
    start = Now();
    const Result disabled = detour::DisableHook(target);
    disable.push_back((Now() - start) * 1e3);
    // A step that failed took no time worth showing: the figures say so.
    if (!enabled.Ok() || !disabled.Ok())
      std::printf("enable or disable failed: %s%s\n", enabled.Text().c_str(), disabled.Text().c_str());
  }
  if (!detour::RemoveHook(target).Ok()) std::printf("could not remove the hook\n");
  g_stop = true;
  WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
  for (HANDLE thread : threads) CloseHandle(thread);
  std::sort(enable.begin(), enable.end());
  std::sort(disable.begin(), disable.end());
  std::printf("%d busy threads: enable median %7.3f ms (min %7.3f, max %7.3f); disable median %7.3f ms (max %7.3f)\n",
              busyThreads, enable[kRepeats / 2], enable.front(), enable.back(), disable[kRepeats / 2], disable.back());
}

}  // namespace

int main() {
  if (!detour::Initialize().Ok()) {
    std::printf("detour engine did not start\n");
    return 1;
  }
  std::printf("call cost, best of 7 runs of 20000000 calls\n");
  CallCost("frame prologue + jump (hand-made)", PlaceFramePrologue());
  CallCost("compiled function with frame", reinterpret_cast<void*>(&CompiledAdd));

  std::printf("time to enable and disable one hook, %d repeats\n", 40);
  void* target = PlaceFramePrologue();
  EnableTime(target, 0);
  EnableTime(target, 8);
  const Result stopped = detour::Uninitialize();
  if (!stopped.Ok()) std::printf("the detour engine did not stop: %s\n", stopped.Text().c_str());
  return stopped.Ok() ? 0 : 1;
}
