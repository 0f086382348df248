#pragma once
// The one way the library writes a file (tiles, run.txt, info.txt): whole or
// not at all, and on the disk before it has its name. The bytes go to
// "<path>.partial", which is flushed to the disk (FlushFileBuffers) and then
// renamed over the path, the rename tried again for a while when a reader
// holds the old file. On failure the temporary file is removed and the old
// file, if any, stays as it was.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "base/result.h"

// Where a file's bytes go, in order. The first failure is kept: after it
// every write does nothing and says false, so a producer may stop at once
// or simply finish.
class FileBytes {
 public:
  // `path`: the file's name as failures name it.
  FileBytes(void* file, std::string path) : m_file(file), m_path(std::move(path)) {}
  bool Write(const void* bytes, std::size_t size);
  // The producer's own failure (an image it cannot encode, say).
  void Fail(const Result& failure) { m_outcome.KeepFirst(failure); }
  const Result& Outcome() const { return m_outcome; }

 private:
  void* m_file;
  std::string m_path;
  Result m_outcome;
};

// Writes `path` through `produce`, which hands every byte of the file to
// the FileBytes it is given. The first failure, or a success once the file
// is in place.
Result WriteFileDurably(const std::string& path, const std::function<void(FileBytes& bytes)>& produce);
// The same for a file whose whole text is at hand.
Result WriteTextFileDurably(const std::string& path, const std::string& text);
