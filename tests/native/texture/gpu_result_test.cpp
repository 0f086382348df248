#include "texture/gpu_result.h"

#include <gtest/gtest.h>

namespace {

// Direct3D's own results in their words; a result made from a system error
// in the system's words for that error (the platform's, here the native
// table's); anything else says it is not known rather than guessing.
TEST(GpuResultTextTest, ResultsReadAsWords) {
  const struct {
    std::uint32_t result;
    const char* words;
  } cases[] = {
      {0x887A0005, "the device was removed"}, {0x887A0006, "the device hung"}, {0x8007000E, "out of memory"},
      {0x80070057, "an invalid argument"},    {0x80004003, "invalid pointer"}, {0x80070070, "the disk is full"},
      {0x80070005, "access is denied"},       {0x887C0003, "unknown result"},  {0x00000070, "unknown result"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    EXPECT_EQ(GpuResultText(c.result), c.words);
  }
}

}  // namespace
