#pragma once
// Whether text is well-formed UTF-8: what folder names and marker labels
// must be before they reach the manifest's JSON.
#include <string_view>

namespace vmap {

// Overlong forms, surrogates and values beyond Unicode are not UTF-8.
bool IsUtf8(std::string_view text);

}  // namespace vmap
