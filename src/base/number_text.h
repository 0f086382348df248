#pragma once
// Numbers as the panel shows them: joined to their units so that no line
// breaks inside a quantity, floats in the shortest text that reads back to
// the same value, and counts with the right plural.
#include <cstddef>
#include <string>

// U+00A0 in UTF-8: the GUI wraps lines at spaces, never at this one, and its
// default font has the glyph. The log prints plain spaces (PlainSpaces).
constexpr const char* kNoBreakSpace = "\xC2\xA0";

// The text with every no-break space made a plain one, for the console.
std::string PlainSpaces(const std::string& text);

// "1 level", "2 levels", "0 levels": the count, `join`, and the noun.
std::string CountText(long long count, const char* singular, const char* plural, const char* join = kNoBreakSpace);

// Room for the longest float text, its terminator included.
constexpr std::size_t kShortestFloatTextSize = 24;
// The shortest text that reads back to exactly this float: 0.5 is "0.5",
// 1234.567 stays "1234.567", 1e+40 is "inf".
void ShortestFloatText(float value, char* text, std::size_t size);
// Reads a typed float (surrounding blanks and a leading '+' allowed).
// Beyond the float range the value is infinite, below it zero, with its
// sign. False, with `value` untouched, for anything else.
bool ParseFloatText(const char* text, float* value);
