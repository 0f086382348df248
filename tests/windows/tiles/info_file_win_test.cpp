/*
 * Checks InfoFile and FormatInfoFloat under the Windows platform. Floats must print the same text
 * as on other platforms. The info file must end its lines in CRLF and let other handles read and
 * write it while it is being written.
 */
#include "tiles/info_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/platform.h"
#include "base/platform_win.h"
#include "texture/test_folder_win.h"

namespace {

std::string Format(float value) {
  char text[kFloatTextSize];
  // FormatInfoFloat returns the text length, so the string takes exactly those characters from the
  // buffer.
  return std::string(text, FormatInfoFloat(value, text));
}

// The C runtime of the DLL is not the reference: exponents keep two digits.
TEST(InfoFileWinTest, FloatsAreWrittenAsOnEveryPlatform) {
  // The expected text follows the %g shape: six significant digits, trailing zeros dropped, and an
  // exponent of at least two digits once it is below -4 or at least 6.
  EXPECT_EQ(Format(500.0f), "500");
  EXPECT_EQ(Format(62.5f), "62.5");
  EXPECT_EQ(Format(0.25f), "0.25");
  EXPECT_EQ(Format(-2.5f), "-2.5");
  EXPECT_EQ(Format(2.5e6f), "2.5e+06");
  EXPECT_EQ(Format(1.0f / 3.0f), "0.333333");
  EXPECT_EQ(Format(0.00001f), "1e-05");
}

TEST(InfoFileWinTest, LinesEndInCrLfAndOthersMayReadAndWriteMeanwhile) {
  const Platform saved = g_platform;
  UseWindowsPlatform();
  TestFolder folder;
  const std::string path = folder.NarrowPath() + "\\info.txt";
  InfoFile info;
  ASSERT_TRUE(info.Open(path));
  info.WriteHeader(600, 2.0f, 40.0f);
  info.WriteEntry(28.0f, -20.0f);
  info.WriteEntry(68.0f, -20.0f);
  info.EndLine();
  // Opening the file for reading and writing with both sharing flags succeeds only if InfoFile's
  // own handle also shares reading and writing.
  HANDLE other = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(other, INVALID_HANDLE_VALUE) << GetLastError();
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  info.WriteEntry(28.0f, 20.0f);
  info.WriteEntry(68.0f, 20.0f);
  info.EndLine();
  info.Close();
  // The platform is restored before the check, since TestFolder::Read uses CreateFileW directly
  // rather than the platform.
  g_platform = saved;
  // The three header values each take a line. Then each EndLine closes one row of "x y|" entries.
  const std::string expected = "600\r\n2\r\n40\r\n28 -20|68 -20|\r\n28 20|68 20|\r\n";
  EXPECT_EQ(TestFolder::Read(folder.File(L"info.txt")), std::vector<std::uint8_t>(expected.begin(), expected.end()));
}

}  // namespace
