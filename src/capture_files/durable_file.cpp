#include "capture_files/durable_file.h"

#include "base/platform.h"
#include "capture_files/capture_files.h"

namespace {

Result Failed(std::uint32_t code, const char* step, const std::string& path) {
  return Result::Failure(code, std::string(step) + " \"" + path + "\"", g_platform.errorText(code));
}

}  // namespace

bool FileBytes::Write(const void* bytes, std::size_t size) {
  if (!m_outcome.Ok()) return false;
  const std::uint32_t error = g_platform.writeToFile(m_file, bytes, size);
  if (error != 0) m_outcome = Failed(error, "writing", m_path);
  return error == 0;
}

Result WriteFileDurably(const std::string& path, const std::function<void(FileBytes& bytes)>& produce) {
  const std::string temporary = path + kPartialSuffix;
  void* file = nullptr;
  const std::uint32_t opened = g_platform.createFileToWrite(temporary.c_str(), &file);
  if (opened != 0) return Failed(opened, "creating", temporary);
  FileBytes bytes(file, temporary);
  produce(bytes);
  Result outcome = bytes.Outcome();
  // On the disk before it takes its final name: after a power cut the name
  // never holds a short file.
  if (outcome.Ok()) {
    const std::uint32_t flushed = g_platform.flushFileToDisk(file);
    if (flushed != 0) outcome = Failed(flushed, "flushing", temporary);
  }
  const std::uint32_t closed = g_platform.closeFile(file);
  if (closed != 0) outcome.KeepFirst(Failed(closed, "closing", temporary));
  if (outcome.Ok()) {
    const std::uint32_t replaced = g_platform.replaceFile(temporary.c_str(), path.c_str());
    if (replaced != 0) outcome = Failed(replaced, "renaming into", path);
  }
  if (!outcome.Ok()) g_platform.removeFile(temporary.c_str());
  return outcome;
}

Result WriteTextFileDurably(const std::string& path, const std::string& text) {
  return WriteFileDurably(path, [&text](FileBytes& bytes) { bytes.Write(text.data(), text.size()); });
}
