/*
 * Gives each test its own directory under the system temp path and deletes it afterwards. The
 * constructor tries numbered names until CreateDirectoryW makes a new one. Files lists the
 * directory's entries, and the destructor deletes each listed file before removing the directory.
 * Read and Write are static, so they work on any path.
 */
#pragma once
// A fresh folder for a test's files, removed with its contents afterwards,
// and small file helpers.
#include <windows.h>

#include <string>
#include <vector>

class TestFolder {
 public:
  TestFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    // The suffix starts at the tick count and goes up by one for each name that cannot be created,
    // for example one another run already took.
    for (unsigned attempt = GetTickCount();; ++attempt) {
      m_path = std::wstring(base) + L"vantorel-tiles-" + std::to_wstring(attempt);
      if (CreateDirectoryW(m_path.c_str(), nullptr)) break;
    }
  }
  ~TestFolder() {
    // Only plain files directly inside are deleted, and RemoveDirectoryW succeeds only once the
    // folder is empty.
    for (const std::wstring& name : Files()) DeleteFileW((m_path + L"\\" + name).c_str());
    RemoveDirectoryW(m_path.c_str());
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::wstring& Path() const { return m_path; }
  std::wstring File(const wchar_t* name) const { return m_path + L"\\" + name; }
  // Each wide character is cut to one byte, which keeps the path intact only while it is ASCII.
  std::string NarrowPath() const { return std::string(m_path.begin(), m_path.end()); }

  std::vector<std::wstring> Files() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((m_path + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
  }

  static std::vector<std::uint8_t> Read(const std::wstring& path) {
    std::vector<std::uint8_t> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    std::uint8_t buffer[65536];
    DWORD got = 0;
    // The loop stops when ReadFile fails or reports zero bytes at the end of the file. A file that
    // cannot be opened gives the same empty result as an empty file.
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
      bytes.insert(bytes.end(), buffer, buffer + got);
    CloseHandle(file);
    return bytes;
  }

  static bool Write(const std::wstring& path, const std::string& text) {
    // CREATE_ALWAYS truncates an existing file, so no old bytes remain past the new text.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
    CloseHandle(file);
    return ok;
  }

 private:
  std::wstring m_path;
};
