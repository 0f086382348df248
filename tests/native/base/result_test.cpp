#include "base/result.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Result, TextNamesTheStepTheCauseAndAnyCode) {
  struct Case {
    const char* name;
    Result result;
    std::string text;
  };
  const Case cases[] = {
      {"success", Result(), ""},
      {"system error", Result::Failure(5, "creating the folder \"C:\\x\"", "Access is denied"),
       "creating the folder \"C:\\x\": Access is denied (error 0x5)"},
      {"HRESULT", Result::Failure(0x887A0005u, "creating the vertex shader", "the device was removed"),
       "creating the vertex shader: the device was removed (error 0x887A0005)"},
      {"no system code", Result::Failure(0, "taking the game's Direct3D device", "no device"),
       "taking the game's Direct3D device: no device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.text, c.result.Text());
  }
  // A failure without a code is still a failure.
  EXPECT_FALSE(Result::Failure(0, "step", "cause").Ok());
}

TEST(Result, KeepFirstKeepsTheFirstFailureThroughCleanUp) {
  Result outcome;
  outcome.KeepFirst(Result());
  EXPECT_TRUE(outcome.Ok());
  outcome.KeepFirst(Result::Failure(112, "writing", "the disk is full"));
  outcome.KeepFirst(Result::Failure(6, "closing", "the handle is invalid"));
  outcome.KeepFirst(Result());
  EXPECT_EQ(112u, outcome.Code());
  EXPECT_EQ("writing", outcome.Step());
  EXPECT_EQ("the disk is full", outcome.Cause());
}

}  // namespace
