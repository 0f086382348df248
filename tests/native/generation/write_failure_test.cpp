#include "generation/write_failure.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(WriteFailureTest, OnlyFailuresNoLaterCellEscapesAreFatal) {
  const struct {
    std::uint32_t result;
    bool fatal;
    const char* cause;
  } cases[] = {
      {0x80070070u, true, "the disk is full"},
      {0x80070027u, true, "the disk is full"},
      {0x80070003u, true, "the folder is gone"},
      {0x80070005u, true, "access is denied"},
      {0x8007001Du, false, ""},
      {0x80070057u, false, ""},
      {0x80070032u, false, ""},
      {0x80004005u, false, ""},
      {0x00000070u, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    EXPECT_EQ(IsFatalWriteError(SystemErrorOf(c.result)), c.fatal);
    EXPECT_EQ(FatalWriteCause(SystemErrorOf(c.result)), c.cause);
  }
}

}  // namespace
