/* The simulated game's shell. Its only jobs: own the address range where the
 * game build keeps its roots, objects and code (a zero-initialised array in
 * its own image, since VirtualAlloc at those addresses fails under Wine), and
 * load the simulation, which does everything else. Keep it tiny: its own code
 * must stay far below the lowest game function. */
#include <stdio.h>
#include <windows.h>

#define GAME_SPACE_SIZE 0x2000000u

__attribute__((used, aligned(4096))) unsigned char g_gameAddressSpace[GAME_SPACE_SIZE];

typedef int (*SimMainFunction)(int argc, char** argv, unsigned char* space, unsigned size);

int main(int argc, char** argv) {
  HMODULE simulation = LoadLibraryA("simgame.dll");
  if (simulation == NULL) {
    fprintf(stderr, "shell: cannot load simgame.dll (error %lu)\n", GetLastError());
    return 2;
  }
  SimMainFunction simMain = (SimMainFunction)(void*)GetProcAddress(simulation, "SimMain");
  if (simMain == NULL) {
    fprintf(stderr, "shell: simgame.dll has no SimMain\n");
    return 2;
  }
  return simMain(argc, argv, g_gameAddressSpace, GAME_SPACE_SIZE);
}
