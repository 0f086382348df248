#pragma once
// The detours themselves, with the game's calling conventions.
#include <cstdint>

// Entered exactly like CameraUpdate: receiver in ECX, return address and
// stack arguments as the game pushed them. Hands the first stack argument
// (the camera matrix) to the camera manager, then jumps into the trampoline.
extern "C" void CameraUpdateDetour();

// VisualEnvironment in ECX, one stack argument, which it removes.
void __attribute__((thiscall)) VisualEnvUpdateDetour(void* visualEnvironment, std::uint32_t argument);

// The swap chain's Present (COM convention).
std::int32_t __attribute__((stdcall)) PresentDetour(void* swapChain, std::uint32_t syncInterval, std::uint32_t flags);

// Points g_hookEngine at our detour engine and g_hookDetours at the detours.
void UseGameHooks();
