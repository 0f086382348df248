#include "tiles/info_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

#include "base/platform.h"
#include "support/log_capture.h"
#include "temp_folder.h"

namespace {

std::string Format(float value) {
  char text[kFloatTextSize];
  return std::string(text, FormatInfoFloat(value, text));
}

TEST(InfoFileTest, FloatsAreWrittenInGeneralNotationWithSixDigits) {
  struct Case {
    float value;
    const char* text;
  };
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
    std::memcpy(&value, &bits, sizeof value);
    values.push_back(value);
    values.push_back(static_cast<float>(static_cast<int>(random() % 2000001) - 1000000) / 64.0f);
  }
  for (float value : values) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%g", static_cast<double>(value));
    ASSERT_EQ(Format(value), expected) << std::hexfloat << value;
  }
}

class InfoFileWriteTest : public ::testing::Test {
 protected:
  TempFolder m_folder;
  LogCapture m_log;
};

TEST_F(InfoFileWriteTest, FiveLineExampleIsWrittenByteForByte) {
  InfoFile info;
  ASSERT_TRUE(info.Open("info.txt"));
  info.WriteHeader(600, 2.0f, 40.0f);
  // Every line is on disk as soon as it is ended.
  EXPECT_EQ(TempFolder::ReadFile("info.txt"), "600\r\n2\r\n40\r\n");
  info.WriteEntry(28.0f, -20.0f);
  info.WriteEntry(68.0f, -20.0f);
  info.EndLine();
  EXPECT_EQ(TempFolder::ReadFile("info.txt"), "600\r\n2\r\n40\r\n28 -20|68 -20|\r\n");
  info.WriteEntry(28.0f, 20.0f);
  info.WriteEntry(68.0f, 20.0f);
  info.EndLine();
  info.Close();
  EXPECT_EQ(TempFolder::ReadFile("info.txt"), "600\r\n2\r\n40\r\n28 -20|68 -20|\r\n28 20|68 20|\r\n");
  EXPECT_TRUE(m_log.Lines().empty());
}

TEST_F(InfoFileWriteTest, AnExistingFileIsTruncated) {
  {
    std::FILE* old = std::fopen("info.txt", "wb");
    ASSERT_NE(old, nullptr);
    std::fputs("an older and much longer file\r\n\r\n\r\n", old);
    std::fclose(old);
  }
  InfoFile info;
  ASSERT_TRUE(info.Open("info.txt"));
  info.WriteHeader(4294967295u, 0.0f, 2.5e6f);
  info.Close();
  EXPECT_EQ(TempFolder::ReadFile("info.txt"), "4294967295\r\n0\r\n2.5e+06\r\n");
}

TEST_F(InfoFileWriteTest, FailuresAreLoggedWithPathAndErrorCode) {
  const Platform saved = g_platform;
  g_platform.lastError = [] { return std::uint32_t{3}; };
  InfoFile missing;
  EXPECT_FALSE(missing.Open("no-such-folder/info.txt"));
  missing.WriteHeader(600, 1.0f, 1.0f);  // ignored: nothing is open
  g_platform = saved;
  ASSERT_EQ(m_log.Lines().size(), 1u);
  EXPECT_EQ(m_log.Lines()[0], "Failed to open \"no-such-folder/info.txt\", error code 0x3");
  EXPECT_EQ(m_log.Colours(), std::vector<std::uint16_t>{kLogColourError});
}

TEST_F(InfoFileWriteTest, AFullDiskIsLoggedOnce) {
  InfoFile info;
  ASSERT_TRUE(info.Open("/dev/full"));
  info.WriteHeader(600, 2.0f, 40.0f);
  info.WriteEntry(1.0f, 2.0f);
  info.EndLine();
  info.Close();
  ASSERT_EQ(m_log.Lines().size(), 1u);
  EXPECT_EQ(m_log.Lines()[0].rfind("Failed to write \"/dev/full\", error code 0x", 0), 0u);
}

}  // namespace
