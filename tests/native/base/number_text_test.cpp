/*
 * Tests the text helpers for numbers. They join counts to their singular or plural with a no-break
 * space unless another joiner is given, and write durations in the panel's no-break form and the
 * log's plain form. They also give the shortest float text that reads back exactly, parse typed
 * floats, and swap no-break spaces for plain ones.
 */
#include "base/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "base/duration_text.h"

namespace {

TEST(NumberTextTest, CountsTakeTheirPlural) {
  const struct {
    long long count;
    const char* text;
  } cases[] = {{0, "0\u00A0levels"}, {1, "1\u00A0level"}, {2, "2\u00A0levels"}, {-1, "-1\u00A0levels"}};
  // Only a count of exactly 1 takes the singular; 0 and -1 both take the plural.
  for (const auto& c : cases) EXPECT_EQ(CountText(c.count, "level", "levels"), c.text) << c.count;
  EXPECT_EQ(CountText(1, "tile", "tiles", " "), "1 tile");
}

TEST(NumberTextTest, DurationsJoinNumbersToTheirUnits) {
  const struct {
    double seconds;
    const char* panel;
  } cases[] = {{7.0, "7\u00A0s"}, {187.0, "3\u00A0min 07\u00A0s"}, {396000.0, "110\u00A0h 00\u00A0min"}};
  for (const auto& c : cases) {
    char text[48];
    // 187 s becomes 3 min 07 s, with the seconds padded to two digits; 396000 s, which is 110 h,
    // is written as hours and minutes, with the minutes padded to 00.
    FormatDuration(c.seconds, text, sizeof text, kNoBreakSpace);
    EXPECT_EQ(std::string(text), c.panel);
    // The log's form: the same text with plain spaces.
    char plain[48];
    FormatDuration(c.seconds, plain, sizeof plain);
    EXPECT_EQ(PlainSpaces(text), plain);
  }
}

// The shortest text that reads back to the same float, and what typing it
// gives back.
TEST(NumberTextTest, FloatsReadBackToTheSameValue) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.5f, "0.5"},
      {1234.567f, "1234.567"},
      {500.0f, "500"},
      {-250.0f, "-250"},
      {0.1f, "0.1"},
      {1e-7f, "1e-07"},
      {3e38f, "3e+38"},
      {0.0f, "0"},
      {100.25f, "100.25"},
      {16777217.0f, "16777216"},
      {0.333333343f, "0.33333334"},
  };
  // The literal 16777217.0f is already 16777216 as a float, so that is the text expected.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char text[kShortestFloatTextSize];
    ShortestFloatText(c.value, text, sizeof text);
    EXPECT_STREQ(text, c.text);
    float back = -1.0f;
    ASSERT_TRUE(ParseFloatText(text, &back));
    // Compared by bytes rather than ==, so the value read back must be the very same float.
    EXPECT_EQ(std::memcmp(&back, &c.value, sizeof back), 0);
  }
  // Every float of a wide sample survives the round trip bit for bit.
  for (std::uint32_t bits = 0; bits < 0x7F800000u; bits += 0x00012345u) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    char text[kShortestFloatTextSize];
    ShortestFloatText(value, text, sizeof text);
    float back = 0.0f;
    ASSERT_TRUE(ParseFloatText(text, &back)) << text;
    ASSERT_EQ(std::memcmp(&back, &value, sizeof back), 0) << text;
  }
}

TEST(NumberTextTest, TypedFloatsAreReadOrRefused) {
  const float infinity = std::numeric_limits<float>::infinity();
  const struct {
    const char* typed;
    bool read;
    float value;
  } cases[] = {
      {"0.5", true, 0.5f},       {" 12 ", true, 12.0f},    {"+3", true, 3.0f},         {"-0.25", true, -0.25f},
      {"1e4", true, 1e4f},       {"1e40", true, infinity}, {"-1e40", true, -infinity}, {"1e-50", true, 0.0f},
      {"1e400", true, infinity}, {"", false, 0.0f},        {"-", false, 0.0f},         {"1e", false, 0.0f},
      {"12x", false, 0.0f},      {"+", false, 0.0f},       {"1.2.3", false, 0.0f},
  };
  // Out-of-range text is read, not refused: 1e40 and 1e400 become infinity and 1e-50 becomes zero;
  // only malformed text is refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Starts at 99 so that a refused text is seen to leave the output untouched.
    float value = 99.0f;
    EXPECT_EQ(ParseFloatText(c.typed, &value), c.read);
    EXPECT_EQ(value, c.read ? c.value : 99.0f);
  }
}

TEST(NumberTextTest, PlainSpacesForTheLog) {
  EXPECT_EQ(PlainSpaces("about 14.7\u00A0GB, 3\u00A0min"), "about 14.7 GB, 3 min");
  EXPECT_EQ(PlainSpaces("caf\u00E9"), "caf\u00E9");  // other characters stay
  EXPECT_EQ(PlainSpaces(""), "");
}

}  // namespace
