#include "generation/info_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/platform.h"
#include "base/platform_win.h"
#include "capture_files/durable_file.h"
#include "generation/grid_plan.h"
#include "support/scoped_platform.h"
#include "texture/test_folder_win.h"

namespace {

std::string Format(float value) {
  char text[kFloatTextSize];
  return std::string(text, FormatInfoFloat(value, text));
}

// The C runtime of the DLL is not the reference: exponents keep two digits.
TEST(InfoFileWinTest, FloatsAreWrittenAsOnEveryPlatform) {
  EXPECT_EQ(Format(500.0f), "500");
  EXPECT_EQ(Format(62.5f), "62.5");
  EXPECT_EQ(Format(0.25f), "0.25");
  EXPECT_EQ(Format(-2.5f), "-2.5");
  EXPECT_EQ(Format(2.5e6f), "2.5e+06");
  EXPECT_EQ(Format(1.0f / 3.0f), "0.333333");
  EXPECT_EQ(Format(0.00001f), "1e-05");
}

TEST(InfoFileWinTest, WrittenWholeWithCrLfAndReplacedWhole) {
  const ScopedPlatform platform;
  UseWindowsPlatform();
  TestFolder folder;
  const std::string path = folder.NarrowPath() + "\\info.txt";
  const GridPlan plan = PlanQuietly({0.0f, 0.0f}, {96.0f, 0.0f}, 40.0f);
  // A first, different file is replaced by the second write, not appended to.
  EXPECT_EQ(WriteTextFileDurably(path, "an older and much longer file\r\n\r\n\r\n\r\n\r\n\r\n").Code(), 0u);
  EXPECT_EQ(WriteTextFileDurably(path, InfoFileText(600, plan)).Code(), 0u);
  const std::string expected = "600\r\n2\r\n40\r\n28 -20|68 -20|\r\n28 20|68 20|\r\n";
  EXPECT_EQ(TestFolder::Read(folder.File(L"info.txt")), std::vector<std::uint8_t>(expected.begin(), expected.end()));
  EXPECT_EQ(folder.Files(), std::vector<std::wstring>{L"info.txt"});
}

// A reader that holds the file without delete sharing (as the C runtime's
// fopen does) makes the replace wait for it to let go, and fail only when it
// never does; the new text is kept for the caller.
HANDLE g_reader = INVALID_HANDLE_VALUE;
int g_waits = 0;

void LetGoOnFirstWait(std::uint32_t) {
  ++g_waits;
  if (g_reader != INVALID_HANDLE_VALUE) CloseHandle(g_reader);
  g_reader = INVALID_HANDLE_VALUE;
}

void NeverLetGo(std::uint32_t) { ++g_waits; }

TEST(InfoFileWinTest, AReplaceWaitsForAReaderToLetGo) {
  const ScopedPlatform platform;
  UseWindowsPlatform();
  const struct {
    const char* what;
    void (*wait)(std::uint32_t);
    bool replaced;
    const char* text;
  } cases[] = {
      {"the reader lets go", &LetGoOnFirstWait, true, "new"},
      {"the reader never does", &NeverLetGo, false, "old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder folder;
    const std::string path = folder.NarrowPath() + "\\run.txt";
    ASSERT_EQ(WriteTextFileDurably(path, "old").Code(), 0u);
    g_reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(g_reader, INVALID_HANDLE_VALUE);
    g_waits = 0;
    g_platform.sleepMilliseconds = c.wait;
    const std::uint32_t error = WriteTextFileDurably(path, "new").Code();
    // Windows says sharing violation, Wine access denied.
    EXPECT_EQ(error == 0, c.replaced) << error;
    if (!c.replaced) {
      EXPECT_TRUE(error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) << error;
    }
    g_platform.sleepMilliseconds = platform.Saved().sleepMilliseconds;
    if (g_reader != INVALID_HANDLE_VALUE) CloseHandle(g_reader);
    g_reader = INVALID_HANDLE_VALUE;
    EXPECT_GT(g_waits, 0) << "the first replace went through with the file held";
    const std::string expected = c.text;
    EXPECT_EQ(TestFolder::Read(folder.File(L"run.txt")), std::vector<std::uint8_t>(expected.begin(), expected.end()));
    // Nothing left beside it, whatever the outcome.
    EXPECT_EQ(folder.Files(), std::vector<std::wstring>{L"run.txt"});
  }
}

}  // namespace
