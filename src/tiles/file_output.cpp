/*
 * Writes small text files by replacing them whole and reads them back. The text is written to a
 * temporary file named with kPartialSuffix, flushed and closed, then moved over the target. Any
 * failing step removes the temporary file and returns a system error code. Zero means success.
 */
#include "tiles/file_output.h"

#include <cstdio>

#include "base/platform.h"

namespace {

std::uint32_t ErrorNow() {
  const std::uint32_t error = g_platform.lastError();
  // A failure the system left no error for is reported as kErrorDiskFull, so a failure never
  // returns 0.
  return error != 0 ? error : kErrorDiskFull;
}

}  // namespace

std::uint32_t WriteFileAtomically(const std::string& path, const std::string& text) {
  const std::string temporary = path + kPartialSuffix;
  std::FILE* file = g_platform.openFile(temporary.c_str(), "wb");
  if (file == nullptr) {
    const std::uint32_t error = g_platform.lastError();
    return error != 0 ? error : kErrorPathNotFound;
  }
  std::uint32_t error = 0;
  // The flush makes buffered write errors show up here, before the close.
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) != 0) error = ErrorNow();
  // The first error is kept; a close error counts only if nothing failed before it.
  if (std::fclose(file) != 0 && error == 0) error = ErrorNow();
  if (error == 0) error = g_platform.replaceFile(temporary.c_str(), path.c_str());
  // Removes the temporary file whether writing, closing or replacing failed, so no partial file
  // stays beside the target.
  if (error != 0) g_platform.removeFile(temporary.c_str());
  return error;
}

bool ReadWholeFile(const std::string& path, std::string* text) {
  std::FILE* file = g_platform.openFile(path.c_str(), "rb");
  if (file == nullptr) return false;
  // The text is cleared only once the file is open, so a missing file leaves the caller's string
  // untouched.
  text->clear();
  char buffer[4096];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, count);
  // fread returns 0 both at end of file and on error; ferror tells them apart. On error, the text
  // already read stays in the string.
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}
