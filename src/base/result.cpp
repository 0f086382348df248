/*
 * Builds failure Results and turns them into text. Both Failure overloads fill the same fields;
 * the two-argument one carries no code. KeepFirst lets a chain of clean-up steps report only the
 * earliest failure. Text puts CodeText's kind and hex code in front of the step and cause, and
 * SystemErrorOf recovers a Windows error from either kind of code.
 */
#include "base/result.h"

#include <cstdio>
#include <utility>

Result Result::Failure(std::string step, std::string cause) {
  return Failure(CodeKind::kNone, 0, std::move(step), std::move(cause));
}

Result Result::Failure(CodeKind kind, std::uint32_t code, std::string step, std::string cause) {
  Result result;
  result.m_failed = true;
  result.m_kind = kind;
  result.m_code = code;
  result.m_step = std::move(step);
  result.m_cause = std::move(cause);
  return result;
}

// Once this holds a failure, later results are ignored, and a later success never clears it.
void Result::KeepFirst(const Result& later) {
  if (Ok() && !later.Ok()) *this = later;
}

std::string Result::CodeText() const {
  switch (m_kind) {
    case CodeKind::kSystemError:
      return "LastError " + HexText(m_code);
    case CodeKind::kHresult:
      return "Result " + HexText(m_code);
    case CodeKind::kDetourStatus:
      return "Status " + HexText(m_code);
    case CodeKind::kNone:
      break;
  }
  // kNone gives an empty string, so Text prints no code prefix.
  return "";
}

std::string Result::Text() const {
  if (Ok()) return "";
  const std::string code = CodeText();
  // Example: kSystemError with code 5, step "removing \"x\"" and cause "c" gives "LastError 0x5:
  // removing \"x\": c".
  return (code.empty() ? "" : code + ": ") + m_step + ": " + m_cause;
}

std::string HexText(std::uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(code));
  return text;
}

std::uint32_t SystemErrorInHresult(std::uint32_t hresult) {
  // Example: 0x80070005 gives 5, while 0x887A0005 gives 0 because its high half is not 0x8007.
  return (hresult & 0xFFFF0000u) == 0x80070000u ? (hresult & 0xFFFFu) : 0;
}

std::uint32_t SystemErrorOf(const Result& result) {
  if (result.Ok()) return 0;
  if (result.Kind() == CodeKind::kSystemError) return result.Code();
  if (result.Kind() == CodeKind::kHresult) return SystemErrorInHresult(result.Code());
  return 0;
}
