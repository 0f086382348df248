#include "generation/request_id.h"

#include <gtest/gtest.h>

namespace {

// Two calls to NewRequestId must return different ids.
TEST(RequestIdTest, RequestIdsDiffer) { EXPECT_NE(NewRequestId(), NewRequestId()); }

}  // namespace
