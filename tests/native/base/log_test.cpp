/*
 * Tests the three log levels through LogCapture, which records the text written and each colour
 * set. Every message is formatted printf-style, set in its level's colour, and ended with one line
 * end of its own.
 */
#include <gtest/gtest.h>

#include "base/log.h"
#include "support/log_capture.h"

namespace {

TEST(Log, EachLevelSetsItsColourThenWritesOneLine) {
  struct Case {
    void (*log)(const char*, ...);
    std::uint16_t colour;
  };
  const Case cases[] = {
      {&LogError, 12},
      {&LogWarning, 14},
      {&LogInfo, 15},
  };
  for (const Case& c : cases) {
    LogCapture capture;
    c.log("value %d and 0x%X", 7, 0x3Fu);
    EXPECT_EQ(capture.Text(), "value 7 and 0x3F\n");
    ASSERT_EQ(capture.Colours().size(), 1u);
    EXPECT_EQ(capture.Colours()[0], c.colour);
  }
}

TEST(Log, MessageEndingInLineEndGivesAnEmptyLineAfterIt) {
  LogCapture capture;
  LogInfo("Done\n");
  // The message's own line end plus the one the logger adds gives two in a row.
  EXPECT_EQ(capture.Text(), "Done\n\n");
}

TEST(Log, FormatWithoutConversionsIsPrintedUnchanged) {
  LogCapture capture;
  LogWarning("100%% plain text");
  LogInfo("Begin generating");
  EXPECT_EQ(capture.Text(), "100% plain text\nBegin generating\n");
}

TEST(Log, ColourIsNotSetBackAfterAMessage) {
  LogCapture capture;
  LogError("Could not save to file. Result 0x%X, GetLastError 0x%X", 0x80070032u, 0u);
  // Writes straight to the log's stream, past the level functions, so no colour is set for this
  // line.
  std::fputs("path printed plainly\n", g_logSink.stream);
  // Only the message changed the colour; the plain print keeps light red.
  EXPECT_EQ(capture.Colours(), std::vector<std::uint16_t>{12});
  EXPECT_EQ(capture.Lines().back(), "path printed plainly");
}

}  // namespace
