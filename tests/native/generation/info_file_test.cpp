/*
 * Tests writing info.txt. InfoFileText renders a number and a plan as CRLF lines: the number
 * passed in, the cells per side, the cell size, then one line per row of "x z|" cell centres.
 * WriteTextFileDurably writes that text so that a ".partial" file does not remain and the write
 * logs nothing. A missing folder gives kErrorPathNotFound and creates nothing.
 */
#include "generation/info_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "base/platform.h"
#include "capture_files/durable_file.h"
#include "generation/grid_plan.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

// Each test gets its own TempFolder, where relative names such as info.txt are written, and a
// LogCapture to check what was logged.
class InfoFileWriteTest : public ::testing::Test {
 protected:
  TempFolder m_folder;
  LogCapture m_log;
};

TEST_F(InfoFileWriteTest, FiveLineExampleIsWrittenByteForByte) {
  const GridPlan plan = PlanQuietly({0.0f, 0.0f}, {96.0f, 0.0f}, 40.0f);
  ASSERT_EQ(WriteTextFileDurably("info.txt", InfoFileText(600, plan)).Code(), 0u);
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
  // Zero extent gives 0 cells, so no centre lines follow. A cell size of 2.5e6 prints in exponent
  // form.
  GridPlan plan = PlanQuietly({0.0f, 0.0f}, {0.0f, 0.0f}, 2.5e6f);
  ASSERT_EQ(WriteTextFileDurably("info.txt", InfoFileText(4294967295u, plan)).Code(), 0u);
  EXPECT_EQ(TempFolder::ReadFile("info.txt"), "4294967295\r\n0\r\n2.5e+06\r\n");
}

TEST_F(InfoFileWriteTest, AFolderThatIsGoneIsReportedAndLeavesNothing) {
  EXPECT_EQ(WriteTextFileDurably("no-such-folder/info.txt", "600\r\n").Code(), kErrorPathNotFound);
  EXPECT_FALSE(std::filesystem::exists("no-such-folder"));
}

}  // namespace
