#include "base/result.h"

#include <cstdio>
#include <utility>

Result Result::Failure(std::uint32_t code, std::string step, std::string cause) {
  Result result;
  result.m_failed = true;
  result.m_code = code;
  result.m_step = std::move(step);
  result.m_cause = std::move(cause);
  return result;
}

void Result::KeepFirst(const Result& later) {
  if (Ok() && !later.Ok()) *this = later;
}

std::string Result::Text() const {
  if (Ok()) return "";
  // A failure no system call gave ("no device") has no code to show.
  if (m_code == 0) return m_step + ": " + m_cause;
  char code[24];
  std::snprintf(code, sizeof code, "0x%X", static_cast<unsigned>(m_code));
  return m_step + ": " + m_cause + " (error " + code + ")";
}
