/*
 * Reads a whole file into a string through the platform's opener, in 4096-byte pieces.
 */
#include "generation/file_output.h"

#include <cstdio>

#include "base/platform.h"

bool ReadWholeFile(const std::string& path, std::string* text) {
  std::FILE* file = g_platform.openFile(path.c_str(), "rb");
  if (file == nullptr) return false;
  text->clear();
  char buffer[4096];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, count);
  // A read error makes the result false, and the text keeps what was read before it.
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}
