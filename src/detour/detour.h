#pragma once
// Our detour engine: a target function's first instructions are replaced by
// a jump to a detour, and a trampoline runs the function as it was. Every
// operation returns a Result: a success, or the failed step with a Status as
// its code and the status's words (and the system's, where a system call
// failed) as its cause. Safe to use while other
// threads run the targets: they are held while code is rewritten, and any
// thread stopped inside the rewritten bytes is moved to the equivalent
// instruction.
#include "base/result.h"
#include "detour/detour_status.h"

namespace detour {

// Prepares the engine. Called once before the other operations.
Result Initialize();

// Takes every hook out of its target, frees the trampolines and closes the
// engine. Callers must make sure no thread is still running a detour that
// will call a trampoline.
Result Uninitialize();

// Builds the trampoline for target and stores its address in *original (if
// given); the target itself is not changed yet.
Result CreateHook(void* target, void* detourFunction, void** original);

// Puts the jump to the detour over the target.
Result EnableHook(void* target);

// Restores the target's own bytes; the hook stays ready to be enabled again.
Result DisableHook(void* target);

// Disables the hook and forgets it, so the target can be hooked afresh. Its
// trampoline stays usable (it runs the original function) until
// Uninitialize, for a thread that may still be on its way into it.
Result RemoveHook(void* target);

}  // namespace detour
