#pragma once
// Captures the log: every line's text and the colour it was written in.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/log.h"

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Everything written so far, line ends included.
  std::string Text() const;
  // The text split at "\n", without a last empty piece.
  std::vector<std::string> Lines() const;
  const std::vector<std::uint16_t>& Colours() const { return s_colours; }
  bool Contains(const std::string& line) const;

 private:
  static void RecordColour(std::uint16_t attribute);
  static std::vector<std::uint16_t> s_colours;
  std::FILE* m_stream;
  LogSink m_previous;
};
