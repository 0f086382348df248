#include "capture_files/durable_file.h"

#include "base/platform.h"
#include "capture_files/capture_files.h"

bool FileBytes::Write(const void* bytes, std::size_t size) {
  if (!m_outcome.Ok()) return false;
  m_outcome = g_platform.writeToFile(m_file, m_path.c_str(), bytes, size);
  return m_outcome.Ok();
}

Result WriteFileDurably(const std::string& path, const std::function<void(FileBytes& bytes)>& produce) {
  const std::string temporary = path + kPartialSuffix;
  void* file = nullptr;
  const Result opened = g_platform.createFileToWrite(temporary.c_str(), &file);
  if (!opened.Ok()) return opened;
  FileBytes bytes(file, temporary);
  produce(bytes);
  Result outcome = bytes.Outcome();
  // On the disk before it takes its final name: after a power cut the name
  // never holds a short file.
  if (outcome.Ok()) outcome = g_platform.flushFileToDisk(file, temporary.c_str());
  outcome.KeepFirst(g_platform.closeFile(file, temporary.c_str()));
  if (outcome.Ok()) outcome = g_platform.replaceFile(temporary.c_str(), path.c_str());
  // The write's own failure is the one kept; a temporary file that stays
  // too is a leftover, which a resume or the folder's reuse removes.
  if (!outcome.Ok()) outcome.KeepFirst(g_platform.removeFile(temporary.c_str()));
  return outcome;
}

Result WriteTextFileDurably(const std::string& path, const std::string& text) {
  return WriteFileDurably(path, [&text](FileBytes& bytes) { bytes.Write(text.data(), text.size()); });
}
