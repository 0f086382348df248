#pragma once
// Windows only: the tool keeps text in UTF-8 and talks to the wide (UTF-16)
// Windows API; these convert at that edge.
#include <filesystem>
#include <string>
#include <string_view>

namespace vmap {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// `path` made absolute, with backslashes and the \\?\ prefix that lifts the
// 260-character limit, as CreateFileW and its kin take it.
std::wstring ApiPath(const std::filesystem::path& path);

// The system's message for a GetLastError() code, in UTF-8, one line.
std::string WindowsErrorText(unsigned long code);

}  // namespace vmap
