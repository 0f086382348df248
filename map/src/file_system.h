#pragma once
// The file-system calls of the map tool that differ between systems. Inside
// the tool a path is shown, written into the manifest and handed to libvips
// as text: on Linux a name is bytes and is carried as it is (PathText gives
// them unchanged; PrintableName escapes what is not UTF-8 when shown).
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "step_result.h"

namespace vmap {

// A path as the text libvips and the messages take, and back.
std::string PathText(const std::filesystem::path& path);
std::filesystem::path PathFromText(std::string_view text);

// A fresh folder `folder`/`prefix`XXXXXX that no other process uses.
StepResult MakeUniqueFolder(const std::filesystem::path& folder, const std::string& prefix,
                            std::filesystem::path& made);

// Gives `root` and everything under it (links aside) the modes a folder or
// file the user made would get.
StepResult GiveDefaultModes(const std::filesystem::path& root);

// fopen(path, "wb"): null with errno set on failure.
std::FILE* OpenFileToWrite(const std::filesystem::path& path);

// "YYYY-MM-DDThh:mm:ssZ"; empty when the time cannot be shown.
std::string UtcTimeText(std::time_t seconds);

// A file read at any position; each reading thread opens its own.
class PositionedFile {
 public:
  PositionedFile() = default;
  ~PositionedFile();
  PositionedFile(const PositionedFile&) = delete;
  PositionedFile& operator=(const PositionedFile&) = delete;

  // False with the cause in words.
  bool Open(const std::filesystem::path& path, std::string& error);
  // Exactly `size` bytes from `offset`; false with the cause in words (a
  // file that ends before says it was cut short).
  bool ReadAt(void* data, std::size_t size, std::uint64_t offset, std::string& error);

 private:
  std::intptr_t m_handle = -1;  // the system's descriptor or handle
};

}  // namespace vmap
