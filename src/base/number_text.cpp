/*
 * Converts between floats and text with charconv, which is exact and ignores the locale, and
 * formats counts and no-break spaces.
 */
#include "base/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

std::string PlainSpaces(const std::string& text) {
  std::string plain;
  plain.reserve(text.size());
  // Walks the bytes, turning each two-byte no-break space into one plain space; all other bytes,
  // other UTF-8 sequences included, are copied as they are.
  const std::size_t joinLength = std::strlen(kNoBreakSpace);
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, joinLength, kNoBreakSpace) == 0) {
      plain += ' ';
      at += joinLength;
    } else {
      plain += text[at++];
    }
  }
  return plain;
}

std::string CountText(long long count, const char* singular, const char* plural, const char* join) {
  return std::to_string(count) + join + (count == 1 ? singular : plural);
}

void ShortestFloatText(float value, char* text, std::size_t size) {
  if (size == 0) return;
  // One byte is held back for the terminator; text too long for the buffer makes to_chars fail and
  // leaves an empty string.
  const std::to_chars_result result = std::to_chars(text, text + size - 1, value);
  if (result.ec != std::errc()) {
    text[0] = '\0';
    return;
  }
  *result.ptr = '\0';
}

bool ParseFloatText(const char* text, float* value) {
  const char* begin = text;
  const char* end = text + std::strlen(text);
  while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
  // Only blanks and tabs are trimmed; the '+' is skipped by hand since from_chars rejects it, so
  // "+" alone or an empty text fails.
  if (begin < end && *begin == '+') ++begin;
  if (begin == end) return false;
  float parsed = 0.0f;
  const std::from_chars_result result = std::from_chars(begin, end, parsed);
  // Any trailing character, as in "1.5x", rejects the whole text.
  if (result.ptr != end) return false;
  if (result.ec == std::errc()) {
    *value = parsed;
    return true;
  }
  if (result.ec != std::errc::result_out_of_range) return false;
  // Out of the float range: the sign and the side of the range come from
  // the same text read as a double (or, beyond that too, from its exponent).
  double wide = 0.0;
  // E.g. "-1e50" is out of float range but reads as a double of magnitude at least 1, giving
  // negative infinity; "1e-50", when reported out of range, reads below 1 and gives zero.
  const std::from_chars_result wideResult = std::from_chars(begin, end, wide);
  const bool negative = *begin == '-';
  bool large;
  if (wideResult.ec == std::errc()) {
    large = std::fabs(wide) >= 1.0;
  } else {
    // Beyond the double range too, a '-' right after the exponent mark means too small: "1e-400"
    // gives zero, "1e400" infinity.
    const char* exponent = std::strpbrk(begin, "eE");
    large = exponent == nullptr || exponent >= end || exponent[1] != '-';
  }
  const float magnitude = large ? std::numeric_limits<float>::infinity() : 0.0f;
  *value = negative ? -magnitude : magnitude;
  return true;
}
