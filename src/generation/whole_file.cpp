/*
 * Reads a file whole in 4096-byte chunks after opening it through the platform's open call.
 */
#include "generation/whole_file.h"

#include <cstdio>

#include "base/platform.h"

Result ReadWholeFile(const std::string& path, std::string* text) {
  std::FILE* file = nullptr;
  const Result opened = g_platform.openFile(path.c_str(), "rb", &file);
  if (!opened.Ok()) return opened;
  // Cleared only after a successful open, so a failed open leaves `text` as it was.
  text->clear();
  char buffer[4096];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, count);
  // The C library says only that reading failed, not why.
  const bool read = std::ferror(file) == 0;
  std::fclose(file);
  // On a read error, `text` still holds the bytes read before it.
  return read ? Result() : Result::Failure("reading \"" + path + "\"", "the file could not be read to its end");
}
