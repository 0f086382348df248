/*
 * Checks FormatDuration against a table of second counts, each written into a 32-byte buffer and
 * compared as text.
 */
#include "base/duration_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FormatDurationTest, HoursMinutesSeconds) {
  struct Case {
    double seconds;
    const char* text;
  };
  // Edge rows: negatives give 0 s, 0.2 rounds up to 1 s, 3599.5 carries into 1 h 00 min, and 1e300
  // stops at 100000 h.
  const Case cases[] = {{0.0, "0 s"},           {-5.0, "0 s"},          {0.2, "1 s"},
                        {59.0, "59 s"},         {60.0, "1 min 00 s"},   {187.0, "3 min 07 s"},
                        {3599.5, "1 h 00 min"}, {3900.0, "1 h 05 min"}, {1e300, "100000 h 00 min"}};
  for (const Case& c : cases) {
    char text[32];
    FormatDuration(c.seconds, text, sizeof text);
    EXPECT_EQ(std::string(text), c.text) << c.seconds;
  }
}

}  // namespace
