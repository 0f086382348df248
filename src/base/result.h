#pragma once
// How a fallible step ended: a success, or the step that failed with its
// cause in words and the system's code (a Windows error, or an HRESULT where
// the edge that met the failure speaks in those). Made once, where a system
// call failed; through clean-up the first failure is the one kept.
#include <cstdint>
#include <string>

class Result {
 public:
  // A success.
  Result() = default;
  static Result Failure(std::uint32_t code, std::string step, std::string cause);

  bool Ok() const { return !m_failed; }
  std::uint32_t Code() const { return m_code; }
  const std::string& Step() const { return m_step; }
  const std::string& Cause() const { return m_cause; }
  // Takes `later` only while this is a success: the first failure stays.
  void KeepFirst(const Result& later);
  // "<step>: <cause> (error 0x<code>)", without the code part when the code
  // is 0; empty for a success.
  std::string Text() const;

 private:
  bool m_failed = false;
  std::uint32_t m_code = 0;
  std::string m_step;
  std::string m_cause;
};
