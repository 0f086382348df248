#pragma once
// Whether text is well-formed UTF-8: what folder names and marker labels
// must be before they reach the manifest's JSON; names as messages show
// them.
#include <string>
#include <string_view>

namespace vmap {

// Overlong forms, surrogates and values beyond Unicode are not UTF-8.
bool IsUtf8(std::string_view text);

// A file name as it can be printed: valid UTF-8 as it is, any other byte
// (and control characters) as \xNN.
std::string PrintableName(const std::string& name);

}  // namespace vmap
