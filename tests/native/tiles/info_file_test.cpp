/*
 * Tests how the info file's floats are formatted, against fixed cases and against the C library's
 * %g for random values. Also tests how the whole file is written in place of an older one, with
 * CRLF line ends and no partial file left behind.
 */
#include "tiles/info_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>

#include "base/platform.h"
#include "support/log_capture.h"
#include "temp_folder.h"
#include "tiles/file_output.h"
#include "tiles/grid_plan.h"

namespace {

std::string Format(float value) {
  char text[kFloatTextSize];
  // FormatInfoFloat returns the length it wrote, so the text needs no terminator.
  return std::string(text, FormatInfoFloat(value, text));
}

TEST(InfoFileTest, FloatsAreWrittenInGeneralNotationWithSixDigits) {
  struct Case {
    float value;
    const char* text;
  };
  // At six significant digits 999999.5 rounds to 1000000 and so switches to exponent form, while
  // 123456 still fits.
  const Case cases[] = {
      {500.0f, "500"},
      {62.5f, "62.5"},
      {0.25f, "0.25"},
      {-2.5f, "-2.5"},
      {2.5e6f, "2.5e+06"},
      {0.0f, "0"},
      {-0.0f, "-0"},
      {28.0f, "28"},
      {123456.0f, "123456"},
      {1234567.0f, "1.23457e+06"},
      {0.0001f, "0.0001"},
      {0.00001f, "1e-05"},
      {1.0f / 3.0f, "0.333333"},
      {999999.5f, "1e+06"},
      {0x1.9999a2p-5f, "0.05"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.value), c.text) << c.value;
}

// The C library's %g is the reference for every other value.
TEST(InfoFileTest, FloatFormattingMatchesPrintfGeneralNotation) {
  // A fixed seed keeps the 20000 rounds the same on every run.
  std::mt19937 random(12345);
  std::vector<float> values = {std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::denorm_min(),
                               9.999995e-5f,
                               9.999996e5f};
  for (int i = 0; i < 20000; ++i) {
    const std::uint32_t bits = random();
    float value;
    // Random bit patterns can be any float, NaNs and subnormals included.
    std::memcpy(&value, &bits, sizeof value);
    values.push_back(value);
    // These are multiples of 1/64 up to 15625 either way, each exact in a float.
    values.push_back(static_cast<float>(static_cast<int>(random() % 2000001) - 1000000) / 64.0f);
  }
  for (float value : values) {
    char expected[64];
    // The float is widened to double, as printf receives it.
    std::snprintf(expected, sizeof expected, "%g", static_cast<double>(value));
    ASSERT_EQ(Format(value), expected) << std::hexfloat << value;
  }
}

class InfoFileWriteTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so the log capture ends before the folder is left and
  // removed.
  TempFolder m_folder;
  LogCapture m_log;
};

TEST_F(InfoFileWriteTest, FiveLineExampleIsWrittenByteForByte) {
  const GridPlan plan = PlanQuietly({0.0f, 0.0f}, {96.0f, 0.0f}, 40.0f);
  ASSERT_EQ(WriteFileAtomically("info.txt", InfoFileText(600, plan)), 0u);
  EXPECT_EQ(TempFolder::ReadFile("info.txt"), "600\r\n2\r\n40\r\n28 -20|68 -20|\r\n28 20|68 20|\r\n");
  EXPECT_FALSE(std::filesystem::exists("info.txt.partial"));
  EXPECT_TRUE(m_log.Lines().empty());
}

TEST_F(InfoFileWriteTest, AnExistingFileIsReplacedWhole) {
  {
    std::FILE* old = std::fopen("info.txt", "wb");
    ASSERT_NE(old, nullptr);
    std::fputs("an older and much longer file\r\n\r\n\r\n", old);
    std::fclose(old);
  }
  GridPlan plan = PlanQuietly({0.0f, 0.0f}, {0.0f, 0.0f}, 2.5e6f);
  // The new text is shorter than the old file, so any old bytes left behind would show in the
  // comparison; 4294967295 is the largest 32-bit value.
  ASSERT_EQ(WriteFileAtomically("info.txt", InfoFileText(4294967295u, plan)), 0u);
  EXPECT_EQ(TempFolder::ReadFile("info.txt"), "4294967295\r\n0\r\n2.5e+06\r\n");
}

TEST_F(InfoFileWriteTest, AFolderThatIsGoneIsReportedAndLeavesNothing) {
  EXPECT_EQ(WriteFileAtomically("no-such-folder/info.txt", "600\r\n"), kErrorPathNotFound);
  EXPECT_FALSE(std::filesystem::exists("no-such-folder"));
}

}  // namespace
