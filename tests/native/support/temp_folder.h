/*
 * Makes a unique folder under the system's temporary folder with mkdtemp and switches into it on
 * construction; on destruction it switches back and deletes the folder with its contents.
 */
#pragma once
// A fresh folder under the system's temporary folder, made the current
// folder for the test's lifetime and removed afterwards.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class TempFolder {
 public:
  TempFolder() : m_previous(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantorel-tiles-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of the writable pattern in place and returns it.
    m_path = ::mkdtemp(pattern.data());
    std::filesystem::current_path(m_path);
  }
  ~TempFolder() {
    std::filesystem::current_path(m_previous);
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return m_path; }

  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path m_previous;
  std::filesystem::path m_path;
};
