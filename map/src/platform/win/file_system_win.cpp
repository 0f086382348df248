#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/file_system.h"
#include "platform/win/windows_text.h"

namespace vmap {
namespace fs = std::filesystem;

std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size, nullptr, nullptr);
  return narrow;
}

std::wstring ApiPath(const fs::path& path) {
  std::error_code code;
  fs::path absolute = fs::absolute(path, code);
  if (code) absolute = path;
  std::wstring text = absolute.lexically_normal().make_preferred().wstring();
  if (text.rfind(LR"(\\?\)", 0) == 0) return text;
  // \\server\share\... becomes \\?\UNC\server\share\...
  if (text.rfind(LR"(\\)", 0) == 0) return LR"(\\?\UNC\)" + text.substr(2);
  return LR"(\\?\)" + text;
}

std::string WindowsErrorText(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 ? std::wstring(buffer, length) : L"error " + std::to_wstring(code);
  LocalFree(buffer);
  while (!text.empty() &&
         (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.')) {
    text.pop_back();
  }
  return Utf8FromWide(text);
}

// UTF-8 inside, UTF-16 in the path: never the ANSI code page, which would
// lose every letter outside it.
std::string PathText(const fs::path& path) { return Utf8FromWide(path.native()); }

fs::path PathFromText(std::string_view text) { return fs::path(WideFromUtf8(text)); }

StepResult MakeUniqueFolder(const fs::path& folder, const std::string& prefix, fs::path& made) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kLetters) - 2);
  // A name another process took first is tried again with new letters.
  for (;;) {
    std::string name = prefix;
    for (int i = 0; i < 6; ++i) name += kLetters[pick(random)];
    const fs::path candidate = folder / PathFromText(name);
    if (CreateDirectoryW(ApiPath(candidate).c_str(), nullptr)) {
      made = candidate;
      return {};
    }
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) {
      return StepResult::Failure(static_cast<int>(error), "make a folder in " + PathText(folder),
                                 WindowsErrorText(error));
    }
  }
}

// Windows files have no modes: what the folder OUT lies in gives (its
// access list) is what OUT gets.
StepResult GiveDefaultModes(const fs::path&) { return {}; }

bool ReadMountId(const fs::path& path, MountId& id) {
  // The entry itself, not what a junction or mounted folder leads to.
  const HANDLE file =
      CreateFileW(ApiPath(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool read = GetFileInformationByHandle(file, &information) != FALSE;
  CloseHandle(file);
  if (!read) return false;
  id.device = information.dwVolumeSerialNumber;
  // A junction or a volume mounted on a folder is Windows' bind mount: a
  // reparse point on a folder leads elsewhere, whatever volume it names.
  const bool leadsElsewhere = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                              (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  id.mount = leadsElsewhere ? 1 : 0;
  return true;
}

std::FILE* OpenFileToWrite(const fs::path& path) { return _wfopen(ApiPath(path).c_str(), L"wb"); }

// Windows names are UTF-16, which libvips takes as UTF-8: every folder can be
// named to it as it is.
LibraryFolder::LibraryFolder(const fs::path& folder) : m_path(folder) {}

LibraryFolder::~LibraryFolder() = default;

std::string UtcTimeText(std::time_t seconds) {
  std::tm utc{};
  char text[32];
  const __time64_t wide = seconds;
  if (_gmtime64_s(&utc, &wide) != 0 || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0) {
    return "";
  }
  return text;
}

PositionedFile::~PositionedFile() {
  if (m_handle != -1) CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}

bool PositionedFile::Open(const fs::path& path, std::string& error) {
  const HANDLE file = CreateFileW(ApiPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = WindowsErrorText(GetLastError());
    return false;
  }
  m_handle = reinterpret_cast<std::intptr_t>(file);
  return true;
}

bool PositionedFile::ReadAt(void* data, std::size_t size, std::uint64_t offset, std::string& error) {
  std::size_t done = 0;
  while (done < size) {
    // The offset rides in the OVERLAPPED: one handle serves any position,
    // as pread does.
    OVERLAPPED at{};
    const std::uint64_t position = offset + done;
    at.Offset = static_cast<DWORD>(position & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(m_handle), static_cast<char*>(data) + done, want, &got, &at)) {
      const DWORD cause = GetLastError();
      error = cause == ERROR_HANDLE_EOF ? "the file was cut short" : WindowsErrorText(cause);
      return false;
    }
    if (got == 0) {
      error = "the file was cut short";
      return false;
    }
    done += got;
  }
  return true;
}

}  // namespace vmap
