// The engine's bookkeeping and the patching of live code.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "detour/detour.h"
#include "detour/thread_freezer_win.h"
#include "detour/trampoline.h"
#include "detour/trampoline_memory_win.h"

namespace detour {
namespace {

// Addresses are kept as 32 bits. saved holds the target's first kPatchSize bytes, written back
// whenever the hook is disabled.
struct Hook {
  std::uint32_t target;
  std::uint32_t detour;
  std::uint32_t trampolineAddress;
  Trampoline trampoline;
  std::uint8_t saved[kPatchSize];
  bool enabled;
};

// A single instance, reached through TheEngine. Every public operation holds lock exclusively for
// its whole run, so hooks and retired never change under another caller.
struct Engine {
  SRWLOCK lock = SRWLOCK_INIT;
  bool initialized = false;
  std::vector<Hook> hooks;
  // Removed hooks whose trampolines stay valid until the engine closes.
  std::vector<Hook> retired;
  TrampolineMemory memory;
};

Engine& TheEngine() {
  static Engine engine;
  return engine;
}

class Locked {
 public:
  explicit Locked(Engine& engine) : m_engine(engine) { AcquireSRWLockExclusive(&m_engine.lock); }
  ~Locked() { ReleaseSRWLockExclusive(&m_engine.lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  Engine& m_engine;
};

// A pointer is cut to its low 32 bits; PointerTo widens it back.
std::uint32_t AddressOf(const void* pointer) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

void* PointerTo(std::uint32_t address) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)); }

constexpr DWORD kExecutable = PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
constexpr DWORD kReadable = kExecutable | PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY;

bool HasAccess(const MEMORY_BASIC_INFORMATION& info, DWORD access) {
  // Committed memory with one of the wanted protections, and neither a guard page nor no access.
  return info.State == MEM_COMMIT && (info.Protect & access) != 0 && (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) == 0;
}

bool IsExecutable(std::uint32_t address) {
  MEMORY_BASIC_INFORMATION info;
  return VirtualQuery(PointerTo(address), &info, sizeof info) != 0 && HasAccess(info, kExecutable);
}

// How many of the wanted bytes from address on can be read.
std::uint32_t ReadableBytes(std::uint32_t address, std::uint32_t wanted) {
  std::uint32_t readable = 0;
  // Each pass jumps to the end of the region holding the next byte. Example: address 0x1FF0,
  // wanted 64, region ending at 0x2000 gives 16. The next query at 0x2000 reaches past 64 if that
  // region is readable.
  while (readable < wanted) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(PointerTo(address + readable), &info, sizeof info) == 0 || !HasAccess(info, kReadable)) break;
    const std::uint32_t regionEnd = AddressOf(info.BaseAddress) + static_cast<std::uint32_t>(info.RegionSize);
    readable = regionEnd - address;
  }
  // The last region usually runs past the wanted bytes, so the count is clamped.
  return readable < wanted ? readable : wanted;
}

// The pointer returned is into the vector and goes stale after a push_back or erase on it.
Hook* Find(std::vector<Hook>& hooks, std::uint32_t target) {
  for (Hook& hook : hooks) {
    if (hook.target == target) return &hook;
  }
  return nullptr;
}

std::uint32_t MoveIntoHook(const void* context, std::uint32_t eip) {
  const Hook& hook = *static_cast<const Hook*>(context);
  return MoveIntoTrampoline(hook.trampoline, hook.target, hook.trampolineAddress, eip);
}

std::uint32_t MoveOutOfHook(const void* context, std::uint32_t eip) {
  const Hook& hook = *static_cast<const Hook*>(context);
  // A thread at the trampoline's first byte has just come through the detour;
  // moved to the target's first byte it would pass the detour again if the
  // hook were enabled before it runs. The trampoline stays valid, so it
  // finishes the original there.
  if (eip == hook.trampolineAddress) return eip;
  return MoveOutOfTrampoline(hook.trampoline, hook.target, hook.trampolineAddress, eip);
}

// Out of every trampoline the engine owns, for closing it.
std::uint32_t MoveOutOfAll(const void* context, std::uint32_t eip) {
  // The first trampoline that moves the thread wins; a thread in none is left where it is.
  const Engine& engine = *static_cast<const Engine*>(context);
  for (const std::vector<Hook>* list : {&engine.hooks, &engine.retired}) {
    for (const Hook& hook : *list) {
      const std::uint32_t moved = MoveOutOfTrampoline(hook.trampoline, hook.target, hook.trampolineAddress, eip);
      if (moved != eip) return moved;
    }
  }
  return eip;
}

// Writes the patch (or the saved bytes) over the target while every other
// thread is held, moving the held threads first.
Result Rewrite(Hook& hook, bool enable) {
  DWORD previous = 0;
  // The target is made writable before any thread is held, so this failure leaves every thread
  // running.
  if (!VirtualProtect(PointerTo(hook.target), kPatchSize, PAGE_EXECUTE_READWRITE, &previous)) {
    return SystemFailure(kProtectionFailed, StepAt("making the hooked function writable", hook.target), GetLastError());
  }
  {
    ThreadFreezer frozen;
    frozen.Freeze();
    // Threads are moved before the bytes change, so none is left in the middle of the replaced
    // instructions.
    frozen.MoveThreads(enable ? &MoveIntoHook : &MoveOutOfHook, &hook);
    if (enable) {
      const JumpRel32 jump = EncodeJump(hook.target, hook.detour);
      std::memcpy(PointerTo(hook.target), &jump, sizeof jump);
    } else {
      std::memcpy(PointerTo(hook.target), hook.saved, kPatchSize);
    }
    // Makes the processor see the new bytes rather than those it may hold.
    FlushInstructionCache(GetCurrentProcess(), PointerTo(hook.target), kPatchSize);
  }
  // The old protection's restore is not checked; the hook counts as rewritten either way.
  VirtualProtect(PointerTo(hook.target), kPatchSize, previous, &previous);
  hook.enabled = enable;
  return Result();
}

}  // namespace

Result Initialize() {
  Engine& engine = TheEngine();
  Locked locked(engine);
  if (engine.initialized) return Failure(kAlreadyInitialized, "initializing the detour engine");
  engine.initialized = true;
  return Result();
}

Result Uninitialize() {
  Engine& engine = TheEngine();
  Locked locked(engine);
  if (!engine.initialized) return Failure(kNotInitialized, "closing the detour engine");

  // Lift the protection of every enabled target first; a target that cannot
  // be restored keeps its hook, and with it the trampolines.
  std::vector<DWORD> previous(engine.hooks.size(), 0);
  Result writable;
  for (std::size_t i = 0; i < engine.hooks.size(); ++i) {
    const Hook& hook = engine.hooks[i];
    if (hook.enabled && !VirtualProtect(PointerTo(hook.target), kPatchSize, PAGE_EXECUTE_READWRITE, &previous[i])) {
      writable.KeepFirst(
          SystemFailure(kProtectionFailed, StepAt("making the hooked function writable", hook.target), GetLastError()));
    }
  }
  // All or nothing: protections already lifted are put back and no target is touched.
  if (!writable.Ok()) {
    for (std::size_t i = 0; i < engine.hooks.size(); ++i) {
      if (previous[i] != 0) VirtualProtect(PointerTo(engine.hooks[i].target), kPatchSize, previous[i], &previous[i]);
    }
    return writable;
  }

  {
    ThreadFreezer frozen;
    frozen.Freeze();
    // Retired trampolines are freed below too, so threads leave those as well.
    frozen.MoveThreads(&MoveOutOfAll, &engine);
    for (Hook& hook : engine.hooks) {
      if (!hook.enabled) continue;
      std::memcpy(PointerTo(hook.target), hook.saved, kPatchSize);
      FlushInstructionCache(GetCurrentProcess(), PointerTo(hook.target), kPatchSize);
      hook.enabled = false;
    }
  }
  for (std::size_t i = 0; i < engine.hooks.size(); ++i) {
    if (previous[i] != 0) VirtualProtect(PointerTo(engine.hooks[i].target), kPatchSize, previous[i], &previous[i]);
  }

  // The trampolines' memory is freed only after every held thread has been moved out of it.
  engine.hooks.clear();
  engine.retired.clear();
  engine.memory.FreeAll();
  engine.initialized = false;
  return Result();
}

Result CreateHook(void* target, void* detourFunction, void** original) {
  Engine& engine = TheEngine();
  Locked locked(engine);
  const std::uint32_t targetAddress = AddressOf(target);
  const std::string step = StepAt("hooking the function", targetAddress);
  if (!engine.initialized) return Failure(kNotInitialized, step);
  // A target equal to its detour would jump to itself.
  if (target == nullptr || detourFunction == nullptr || target == detourFunction) {
    return Failure(kInvalidArgument, step);
  }
  if (Find(engine.hooks, targetAddress) != nullptr) return Failure(kAlreadyCreated, step);
  if (!IsExecutable(targetAddress) || !IsExecutable(AddressOf(detourFunction))) return Failure(kNotExecutable, step);

  std::uintptr_t slot = 0;
  const Result allocated = engine.memory.Allocate(&slot);
  if (!allocated.Ok()) return allocated;

  Hook hook{};
  hook.target = targetAddress;
  hook.detour = AddressOf(detourFunction);
  hook.trampolineAddress = static_cast<std::uint32_t>(slot);
  // The read is limited to readable bytes, so building never runs past the end of mapped memory.
  Result built = BuildTrampoline(static_cast<const std::uint8_t*>(target), ReadableBytes(targetAddress, kMaxTargetRead),
                                 targetAddress, hook.trampolineAddress, &hook.trampoline);
  if (built.Ok()) built = engine.memory.Write(slot, hook.trampoline.code, hook.trampoline.size);
  // On failure the slot goes back to the memory, so a failed hook holds no trampoline.
  if (!built.Ok()) {
    engine.memory.Release(slot);
    return built;
  }
  // These bytes go back over the target in Rewrite and Uninitialize.
  std::memcpy(hook.saved, target, kPatchSize);
  engine.hooks.push_back(hook);
  // The trampoline runs the target's moved first instructions, so calling it calls the function as
  // it was.
  if (original != nullptr) *original = PointerTo(hook.trampolineAddress);
  return Result();
}

Result EnableHook(void* target) {
  Engine& engine = TheEngine();
  Locked locked(engine);
  const std::string step = StepAt("enabling the hook", AddressOf(target));
  if (!engine.initialized) return Failure(kNotInitialized, step);
  Hook* hook = Find(engine.hooks, AddressOf(target));
  if (hook == nullptr) return Failure(kNotCreated, step);
  if (hook->enabled) return Failure(kAlreadyEnabled, step);
  return Rewrite(*hook, true);
}

Result DisableHook(void* target) {
  Engine& engine = TheEngine();
  Locked locked(engine);
  const std::string step = StepAt("disabling the hook", AddressOf(target));
  if (!engine.initialized) return Failure(kNotInitialized, step);
  Hook* hook = Find(engine.hooks, AddressOf(target));
  if (hook == nullptr) return Failure(kNotCreated, step);
  if (!hook->enabled) return Failure(kNotEnabled, step);
  return Rewrite(*hook, false);
}

Result RemoveHook(void* target) {
  Engine& engine = TheEngine();
  Locked locked(engine);
  const std::string step = StepAt("removing the hook", AddressOf(target));
  if (!engine.initialized) return Failure(kNotInitialized, step);
  Hook* hook = Find(engine.hooks, AddressOf(target));
  if (hook == nullptr) return Failure(kNotCreated, step);
  // When the restore fails, the hook stays listed and enabled.
  if (hook->enabled) {
    const Result restored = Rewrite(*hook, false);
    if (!restored.Ok()) return restored;
  }
  // The copy keeps the trampoline known for MoveOutOfAll; its memory is freed only in
  // Uninitialize.
  engine.retired.push_back(*hook);
  // The index comes from the pointer's offset into the vector.
  engine.hooks.erase(engine.hooks.begin() + (hook - engine.hooks.data()));
  return Result();
}

}  // namespace detour
