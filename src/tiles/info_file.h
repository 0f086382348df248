#pragma once
// info.txt of a map folder: the screen height, the cells per side and the
// cell size, then one line per row of cell centres ("x z|" per cell).
// Lines end in CR LF on every platform and each line reaches the file when it
// is ended, so a run cut short leaves every finished row readable.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Writes a float as printf's %g at precision 6 would, from the value widened
// to double, without depending on the C runtime's formatting. Returns the
// length; the buffer needs kFloatTextSize characters.
constexpr std::size_t kFloatTextSize = 32;
std::size_t FormatInfoFloat(float value, char* buffer);

struct GridPlan;

// The whole of info.txt for a plan: the header and every row of centres, as
// the run walks them.
std::string InfoFileText(std::uint32_t screenHeight, const GridPlan& plan);

class InfoFile {
 public:
  InfoFile() = default;
  InfoFile(const InfoFile&) = delete;
  InfoFile& operator=(const InfoFile&) = delete;
  ~InfoFile() { Close(); }

  // Creates or truncates the file. Logs the path and error code on failure.
  bool Open(const std::string& path);
  void WriteHeader(std::uint32_t screenHeight, float gridAmount, float cellSize);
  void WriteEntry(float x, float z);
  void EndLine();
  void Close();

 private:
  void Write(const char* text, std::size_t length);
  void WriteLine(const char* text, std::size_t length);

  std::FILE* m_file = nullptr;
  std::string m_path;
  bool m_failed = false;  // a write failure is logged once per file
};
