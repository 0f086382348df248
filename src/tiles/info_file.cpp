#include "tiles/info_file.h"

#include <charconv>

#include "base/log.h"
#include "base/platform.h"
#include "tiles/grid_plan.h"

std::size_t FormatInfoFloat(float value, char* buffer) {
  // to_chars in general format with a precision is printf's %g, in the "C"
  // locale and with two-digit exponents whatever the C runtime does.
  const auto result =
      std::to_chars(buffer, buffer + kFloatTextSize, static_cast<double>(value), std::chars_format::general, 6);
  return static_cast<std::size_t>(result.ptr - buffer);
}

std::string InfoFileText(std::uint32_t screenHeight, const GridPlan& plan) {
  char text[2 * kFloatTextSize + 2];
  std::string info = std::to_string(screenHeight) + "\r\n";
  info.append(text, FormatInfoFloat(plan.gridAmount, text));
  info += "\r\n";
  info.append(text, FormatInfoFloat(plan.cellSize, text));
  info += "\r\n";
  for (int row = 0; IndexInGrid(plan, row); ++row) {
    for (int column = 0; IndexInGrid(plan, column); ++column) {
      const MapPoint centre = CellCentre(plan, row, column);
      std::size_t length = FormatInfoFloat(centre.x, text);
      text[length++] = ' ';
      length += FormatInfoFloat(centre.y, text + length);
      text[length++] = '|';
      info.append(text, length);
    }
    info += "\r\n";
  }
  return info;
}

bool InfoFile::Open(const std::string& path) {
  Close();
  m_path = path;
  m_failed = false;
  // Binary mode: the CR LF line ends are written explicitly, so every
  // platform produces the same bytes.
  m_file = g_platform.openFile(path.c_str(), "wb");
  if (m_file == nullptr) {
    LogError("Failed to open \"%s\", error code 0x%X", path.c_str(), g_platform.lastError());
    return false;
  }
  return true;
}

void InfoFile::WriteHeader(std::uint32_t screenHeight, float gridAmount, float cellSize) {
  char text[kFloatTextSize];
  const auto height = std::to_chars(text, text + sizeof text, screenHeight);
  WriteLine(text, static_cast<std::size_t>(height.ptr - text));
  WriteLine(text, FormatInfoFloat(gridAmount, text));
  WriteLine(text, FormatInfoFloat(cellSize, text));
}

void InfoFile::WriteEntry(float x, float z) {
  char text[2 * kFloatTextSize + 2];
  std::size_t length = FormatInfoFloat(x, text);
  text[length++] = ' ';
  length += FormatInfoFloat(z, text + length);
  text[length++] = '|';
  Write(text, length);
}

void InfoFile::EndLine() { WriteLine("", 0); }

void InfoFile::Close() {
  if (m_file == nullptr) return;
  if (std::fclose(m_file) != 0 && !m_failed) {
    LogError("Failed to write \"%s\", error code 0x%X", m_path.c_str(), g_platform.lastError());
  }
  m_file = nullptr;
}

void InfoFile::Write(const char* text, std::size_t length) {
  if (m_file == nullptr) return;
  if (std::fwrite(text, 1, length, m_file) != length && !m_failed) {
    m_failed = true;
    LogError("Failed to write \"%s\", error code 0x%X", m_path.c_str(), g_platform.lastError());
  }
}

void InfoFile::WriteLine(const char* text, std::size_t length) {
  Write(text, length);
  Write("\r\n", 2);
  if (m_file != nullptr && std::fflush(m_file) != 0 && !m_failed) {
    m_failed = true;
    LogError("Failed to write \"%s\", error code 0x%X", m_path.c_str(), g_platform.lastError());
  }
}
