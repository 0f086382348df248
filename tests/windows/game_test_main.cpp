// Entry of the tests that run inside the simulated game: its shell loads this
// library once the game runs and hands it the remaining command line.
#include <gtest/gtest.h>

extern "C" __declspec(dllexport) int RunGameTests(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
