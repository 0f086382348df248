#pragma once
// How a fallible step ended: a success, or the step that failed with its
// cause in words and the code the system gave, which the Result knows the
// kind of (a Windows error, an HRESULT, the detour engine's status, or no
// code at all). Made once, where a system call failed; through clean-up the
// first failure is the one kept. Discarding one is a compile error: a
// caller acts on it or says what goes on without the failed piece.
#include <cstdint>
#include <string>

// Which numbering a failure's code is in.
enum class CodeKind {
  kNone,          // no system call met the failure ("no device")
  kSystemError,   // a Windows error, as GetLastError gives it
  kHresult,       // an HRESULT: COM, Direct3D, DXGI, the texture layer
  kDetourStatus,  // the detour engine's own status (detour/detour_status.h)
};

class [[nodiscard]] Result {
 public:
  // A success.
  Result() = default;
  // A failure no system call gave: no code.
  static Result Failure(std::string step, std::string cause);
  static Result Failure(CodeKind kind, std::uint32_t code, std::string step, std::string cause);

  bool Ok() const { return !m_failed; }
  CodeKind Kind() const { return m_kind; }
  std::uint32_t Code() const { return m_code; }
  const std::string& Step() const { return m_step; }
  const std::string& Cause() const { return m_cause; }
  // Takes `later` only while this is a success: the first failure stays.
  void KeepFirst(const Result& later);
  // The code as every line shows it, its kind first: "LastError 0x5",
  // "Result 0x887A0005", "Status 0x8"; empty without a code.
  std::string CodeText() const;
  // The one printing of a failure: "<code text>: <step>: <cause>", or
  // "<step>: <cause>" without a code; empty for a success.
  std::string Text() const;

 private:
  bool m_failed = false;
  CodeKind m_kind = CodeKind::kNone;
  std::uint32_t m_code = 0;
  std::string m_step;
  std::string m_cause;
};

// A code in hexadecimal as lines show it: "0x70".
std::string HexText(std::uint32_t code);
// The Windows error an HRESULT was made from (0x8007xxxx, as
// HRESULT_FROM_WIN32 makes it); 0 for any other HRESULT.
std::uint32_t SystemErrorInHresult(std::uint32_t hresult);
// The Windows error a failure holds, whichever kind its code is: the code
// of a system error, the error inside an HRESULT made from one; 0 for any
// other code and for a success.
std::uint32_t SystemErrorOf(const Result& result);
