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

namespace {

bool StartsWith(std::wstring_view text, std::wstring_view start) { return text.substr(0, start.size()) == start; }

// \\?\ and \\.\ paths are taken by the API as they are: no "." or ".."
// taken out, no relative part.
bool IsDevicePath(std::wstring_view text) { return StartsWith(text, LR"(\\?\)") || StartsWith(text, LR"(\\.\)"); }

// \\?\C:\x as C:\x and \\?\UNC\server\share as \\server\share; any other path as it is.
std::wstring WithoutDevicePrefix(const std::wstring& text) {
  if (StartsWith(text, LR"(\\?\UNC\)")) return LR"(\\)" + text.substr(8);
  if (StartsWith(text, LR"(\\?\)") && text.size() > 5 && text[5] == L':') return text.substr(4);
  return text;
}

}  // namespace

fs::path AbsolutePath(const fs::path& path) {
  std::wstring text = path.native();
  std::replace(text.begin(), text.end(), L'/', L'\\');
  if (text.empty() || IsDevicePath(text)) return fs::path(text);
  // GetFullPathNameW reads a path as Windows does (drive-relative C:x,
  // \\server\share\..) and has no 260-character limit of its own.
  std::wstring full(text.size() + MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = GetFullPathNameW(text.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (size == 0) return fs::path(text);
    if (size < full.size()) {
      full.resize(size);
      return fs::path(full);
    }
    full.resize(size);
  }
}

fs::path ResolvedPath(const fs::path& path) {
  const fs::path whole = AbsolutePath(path);
  // The deepest part that exists, resolved by the system; the rest after it.
  fs::path existing = whole;
  std::vector<fs::path> rest;
  while (GetFileAttributesW(ApiPath(existing).c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (!existing.has_relative_path()) return fs::path(WithoutDevicePrefix(whole.native()));
    rest.push_back(existing.filename());
    existing = existing.parent_path();
  }
  fs::path resolved = existing;
  const HANDLE file = CreateFileW(ApiPath(existing).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    std::wstring final(32768, L'\0');
    const DWORD size = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()), 0);
    if (size > 0 && size < final.size()) {
      final.resize(size);
      resolved = fs::path(final);
    }
    CloseHandle(file);
  }
  for (auto name = rest.rbegin(); name != rest.rend(); ++name) resolved /= *name;
  return fs::path(WithoutDevicePrefix(resolved.native()));
}

std::wstring ApiPath(const fs::path& path) {
  const std::wstring text = AbsolutePath(path).native();
  if (IsDevicePath(text)) return text;
  // \\server\share\... becomes \\?\UNC\server\share\...
  if (StartsWith(text, LR"(\\)")) return LR"(\\?\UNC\)" + text.substr(2);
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

fs::path ChildPath(const fs::path& folder, std::string_view name) { return folder / PathFromText(name); }

namespace {

// A folder's pattern for FindFirstFileExW: "\\?\C:\x\*".
std::wstring AllIn(const fs::path& folder) {
  std::wstring pattern = ApiPath(folder);
  if (pattern.back() != L'\\') pattern += L'\\';
  return pattern + L'*';
}

bool IsLink(const WIN32_FIND_DATAW& found) {
  return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK || found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
}

}  // namespace

bool ListFolder(const fs::path& folder, std::vector<FolderEntry>& entries, std::string& error) {
  entries.clear();
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileExW(AllIn(folder).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD cause = GetLastError();
    // An empty drive's root has not even "." and "..".
    const DWORD attributes = GetFileAttributesW(ApiPath(folder).c_str());
    if (cause == ERROR_FILE_NOT_FOUND && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return true;
    }
    error = WindowsErrorText(cause);
    return false;
  }
  DWORD cause = ERROR_NO_MORE_FILES;
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    FolderEntry entry;
    entry.name = Utf8FromWide(name);
    entry.link = IsLink(found);
    // A link to a folder carries the folder attribute itself.
    entry.kind = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::kFolder : EntryKind::kFile;
    if (entry.kind == EntryKind::kFile && !entry.link) {
      entry.bytes = (static_cast<std::uintmax_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    }
    entries.push_back(std::move(entry));
  } while (FindNextFileW(search, &found) || (cause = GetLastError()) != ERROR_NO_MORE_FILES);
  FindClose(search);
  if (cause != ERROR_NO_MORE_FILES) {
    error = WindowsErrorText(cause);
    return false;
  }
  return true;
}

bool RemoveTree(const fs::path& root, std::string& error) {
  const std::wstring rootPath = ApiPath(root);
  const DWORD attributes = GetFileAttributesW(rootPath.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD cause = GetLastError();
    if (cause == ERROR_FILE_NOT_FOUND || cause == ERROR_PATH_NOT_FOUND) return true;
    error = WindowsErrorText(cause);
    return false;
  }
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // A junction or a link to a folder is removed as a folder, and only itself.
  if (folder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    std::vector<FolderEntry> entries;
    if (!ListFolder(root, entries, error)) return false;
    for (const FolderEntry& entry : entries) {
      if (!RemoveTree(ChildPath(root, entry.name), error)) return false;
    }
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    SetFileAttributesW(rootPath.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  }
  if (folder ? RemoveDirectoryW(rootPath.c_str()) : DeleteFileW(rootPath.c_str())) return true;
  error = WindowsErrorText(GetLastError());
  return false;
}

bool MakeFolder(const fs::path& folder, std::string& error) {
  if (CreateDirectoryW(ApiPath(folder).c_str(), nullptr)) return true;
  error = WindowsErrorText(GetLastError());
  return false;
}

bool RenameEntry(const fs::path& from, const fs::path& to, std::string& error) {
  if (MoveFileExW(ApiPath(from).c_str(), ApiPath(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  error = WindowsErrorText(GetLastError());
  return false;
}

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
// named to it, but not in the \\?\ form: dzsave joins its folder and name
// with a forward slash, which that form does not take.
LibraryFolder::LibraryFolder(const fs::path& folder) : m_path(WithoutDevicePrefix(folder.native())) {}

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
