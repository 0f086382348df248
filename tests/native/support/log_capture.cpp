/*
 * Points the global log sink at a temporary file and a colour recorder for the object's lifetime,
 * then reads the file back as text or lines; the sink that was there before is put back on
 * destruction.
 */
#include "support/log_capture.h"

#include <algorithm>

std::vector<std::uint16_t> LogCapture::s_colours;

LogCapture::LogCapture() : m_stream(std::tmpfile()), m_previous(g_logSink) {
  // Colours live in a static list because the recorder is a plain function with no context;
  // clearing it here keeps an earlier capture's colours out.
  s_colours.clear();
  g_logSink.stream = m_stream;
  g_logSink.setColour = &RecordColour;
}

LogCapture::~LogCapture() {
  g_logSink = m_previous;
  std::fclose(m_stream);
}

void LogCapture::RecordColour(std::uint16_t attribute) { s_colours.push_back(attribute); }

std::string LogCapture::Text() const {
  std::fflush(m_stream);
  std::string text;
  std::rewind(m_stream);
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, m_stream)) > 0) text.append(buffer, got);
  // A seek is required between reading this stream and the log's next write to it, and seeking to
  // the end makes later lines append.
  std::fseek(m_stream, 0, SEEK_END);
  return text;
}

std::vector<std::string> LogCapture::Lines() const {
  std::vector<std::string> lines;
  const std::string text = Text();
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool LogCapture::Contains(const std::string& line) const {
  const auto lines = Lines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}
