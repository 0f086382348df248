#include "base/result.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One printing for every kind of code: the kind's name and the code first,
// then the step and the cause; no code part when no system call met it.
TEST(Result, TextNamesTheKindOfCodeTheStepAndTheCause) {
  struct Case {
    const char* name;
    Result result;
    std::string text;
  };
  const Case cases[] = {
      {"success", Result(), ""},
      {"system error", Result::Failure(CodeKind::kSystemError, 5, "creating the folder \"C:\\x\"", "Access is denied"),
       "LastError 0x5: creating the folder \"C:\\x\": Access is denied"},
      {"HRESULT",
       Result::Failure(CodeKind::kHresult, 0x887A0005u, "creating the vertex shader", "the device was removed"),
       "Result 0x887A0005: creating the vertex shader: the device was removed"},
      {"detour status", Result::Failure(CodeKind::kDetourStatus, 8, "hooking at 0x00401000", "unsupported instruction"),
       "Status 0x8: hooking at 0x00401000: unsupported instruction"},
      {"no system code", Result::Failure("taking the game's Direct3D device", "no device"),
       "taking the game's Direct3D device: no device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.text, c.result.Text());
  }
  // A failure without a code is still a failure.
  EXPECT_FALSE(Result::Failure("step", "cause").Ok());
}

// The Windows error inside a failure, whichever kind of code carries it: a
// caller tells a full disk apart the same way from a file write's system
// error and from a tile save's HRESULT made from one.
TEST(Result, SystemErrorOfReadsEitherKindOfCode) {
  struct Case {
    const char* name;
    Result result;
    std::uint32_t systemError;
  };
  const Case cases[] = {
      {"success", Result(), 0},
      {"system error", Result::Failure(CodeKind::kSystemError, 112, "writing", "the disk is full"), 112},
      {"HRESULT from a system error", Result::Failure(CodeKind::kHresult, 0x80070070u, "writing", "the disk is full"),
       112},
      {"HRESULT of its own", Result::Failure(CodeKind::kHresult, 0x887A0005u, "mapping", "the device was removed"), 0},
      {"detour status", Result::Failure(CodeKind::kDetourStatus, 3, "hooking", "already hooked"), 0},
      {"system error number as an HRESULT-like detour status",
       Result::Failure(CodeKind::kDetourStatus, 0x80070070u, "hooking", "x"), 0},
      {"no code", Result::Failure("taking the device", "no device"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.systemError, SystemErrorOf(c.result));
  }
}

TEST(Result, KeepFirstKeepsTheFirstFailureThroughCleanUp) {
  Result outcome;
  outcome.KeepFirst(Result());
  EXPECT_TRUE(outcome.Ok());
  outcome.KeepFirst(Result::Failure(CodeKind::kSystemError, 112, "writing", "the disk is full"));
  outcome.KeepFirst(Result::Failure(CodeKind::kSystemError, 6, "closing", "the handle is invalid"));
  outcome.KeepFirst(Result());
  EXPECT_EQ(112u, outcome.Code());
  EXPECT_EQ(CodeKind::kSystemError, outcome.Kind());
  EXPECT_EQ("writing", outcome.Step());
  EXPECT_EQ("the disk is full", outcome.Cause());
}

}  // namespace
