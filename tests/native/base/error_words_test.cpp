/*
 * Checks which write failures count as fatal and which cause text each one gives. Each failure is
 * built from a kind and a code, SystemErrorOf takes its system error, and IsFatalWriteError and
 * FatalWriteCause both judge that number.
 */
#include "base/error_words.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "base/result.h"

namespace {

TEST(WriteFailureTest, OnlyFailuresNoLaterCellEscapesAreFatal) {
  // A tile's failure carries a system error (the durable write's) or an
  // HRESULT (the encoder's, the GPU's); both are told apart the same way.
  const struct {
    CodeKind kind;
    std::uint32_t code;
    bool fatal;
    // Empty in every non-fatal row: FatalWriteCause gives no cause wherever IsFatalWriteError says
    // no.
    const char* cause;
  } cases[] = {
      {CodeKind::kHresult, 0x80070070u, true, "the disk is full"},
      {CodeKind::kHresult, 0x80070027u, true, "the disk is full"},
      {CodeKind::kHresult, 0x80070003u, true, "the folder is gone"},
      {CodeKind::kHresult, 0x80070005u, true, "access is denied"},
      {CodeKind::kHresult, 0x8007001Du, false, ""},
      {CodeKind::kHresult, 0x80070057u, false, ""},
      {CodeKind::kHresult, 0x80070032u, false, ""},
      {CodeKind::kHresult, 0x80004005u, false, ""},
      {CodeKind::kHresult, 0x00000070u, false, ""},
      {CodeKind::kSystemError, 0x70u, true, "the disk is full"},
      {CodeKind::kSystemError, 0x27u, true, "the disk is full"},
      {CodeKind::kSystemError, 0x3u, true, "the folder is gone"},
      {CodeKind::kSystemError, 0x5u, true, "access is denied"},
      {CodeKind::kSystemError, 0x20u, false, ""},
      {CodeKind::kDetourStatus, 0x5u, false, ""},
  };
  // Two rows show that the kind matters, not the number alone: HRESULT 0x00000070 and detour
  // status 0x5 are not fatal, though system errors 0x70 and 0x5 are.
  for (const auto& c : cases) {
    const Result failed = Result::Failure(c.kind, c.code, "writing", "words");
    SCOPED_TRACE(failed.Text());
    EXPECT_EQ(IsFatalWriteError(SystemErrorOf(failed)), c.fatal);
    EXPECT_EQ(FatalWriteCause(SystemErrorOf(failed)), c.cause);
  }
}

}  // namespace
