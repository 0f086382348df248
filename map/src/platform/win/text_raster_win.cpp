/*
 * Measures and draws text lines with GDI, in oversampled pixels, through one memory device context
 * made at construction. Fonts are created once per family, size and weight, cached, and selected
 * into that context before each measure or draw. Draw takes the line's advance and the font's line
 * height, renders the line white on a zeroed 32-bit bitmap with a margin on each side, and copies
 * one channel out as coverage.
 */
#include <windows.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "platform/text_raster.h"
#include "platform/win/windows_text.h"

namespace vmap {
namespace {

// The families a browser on Windows takes for sans-serif and monospace.
const wchar_t* FaceName(FontFamily family) { return family == FontFamily::kMonospace ? L"Consolas" : L"Arial"; }

// A line of only spaces and tabs leaves nothing to draw, so Draw returns an empty image for it.
bool HasInk(const std::string& line) {
  return std::any_of(line.begin(), line.end(), [](char c) { return c != ' ' && c != '\t'; });
}

StepResult Failed(const char* step) {
  const DWORD code = GetLastError();
  return StepResult::Failure(static_cast<int>(code), step, WindowsErrorText(code));
}

}  // namespace

struct TextRasterizer::State {
  HDC dc = nullptr;
  // Keyed by family, CSS px size and boldness. Each handle lives until State's destructor deletes
  // it.
  std::map<std::tuple<int, int, bool>, HFONT> fonts;

  ~State() {
    for (const auto& entry : fonts) DeleteObject(entry.second);
    if (dc != nullptr) DeleteDC(dc);
  }

  // The font selected into the memory DC; null when GDI refused it.
  HFONT Select(const TextFont& font) {
    const auto key = std::make_tuple(static_cast<int>(font.family), font.sizePx, font.bold);
    // operator[] inserts a null handle for a new key, which the next lines fill. A failed creation
    // stays null and is tried again on the next call.
    HFONT& handle = fonts[key];
    if (handle == nullptr) {
      // A negative height is the em's size, as CSS's font-size; grey
      // antialiasing, not ClearType's colour fringes, for a mask.
      handle = CreateFontW(-font.sizePx * kTextOversample, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                           FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                           font.family == FontFamily::kMonospace ? FIXED_PITCH | FF_MODERN : VARIABLE_PITCH | FF_SWISS,
                           FaceName(font.family));
      if (handle == nullptr) return nullptr;
    }
    SelectObject(dc, handle);
    return handle;
  }
};

TextRasterizer::TextRasterizer() : state_(std::make_unique<State>()) { state_->dc = CreateCompatibleDC(nullptr); }
TextRasterizer::~TextRasterizer() = default;

std::string TextRasterizer::Missing() const {
  return state_->dc != nullptr ? std::string() : "GDI gave no memory device context: texts are not drawn";
}

StepResult TextRasterizer::Advance(const TextFont& font, const std::string& line, int& advance) {
  advance = 0;
  if (line.empty()) return {};
  if (state_->Select(font) == nullptr) return Failed("create font");
  const std::wstring wide = WideFromUtf8(line);
  SIZE size{};
  if (!GetTextExtentPoint32W(state_->dc, wide.c_str(), static_cast<int>(wide.size()), &size)) {
    return Failed("measure text");
  }
  advance = size.cx;
  return {};
}

StepResult TextRasterizer::LineHeight(const TextFont& font, int& height) {
  if (state_->Select(font) == nullptr) return Failed("create font");
  TEXTMETRICW metrics{};
  if (!GetTextMetricsW(state_->dc, &metrics)) return Failed("read font metrics");
  // tmHeight is ascent plus descent, the line box that TextLineImage's top counts from.
  height = metrics.tmHeight;
  return {};
}

StepResult TextRasterizer::Draw(const TextFont& font, const std::string& line, TextLineImage& image) {
  image = TextLineImage{};
  if (!HasInk(line)) return {};
  int advance = 0, height = 0;
  StepResult result = Advance(font, line, advance);
  if (result.Ok()) result = LineHeight(font, height);
  if (!result.Ok()) return result;
  // Room for glyphs that reach past the pen's start or end.
  const int margin = height / 2;
  // The margin is half a line height on each side: with a height of 60 and an advance of 200, the
  // margin is 30 and the bitmap 260 wide.
  const int width = advance + 2 * margin;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // rows top to bottom
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(state_->dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr || bits == nullptr) return Failed("create a bitmap for text");
  // Every pixel starts black, so anything lit is glyph. With the transparent background mode, only
  // glyph pixels get written.
  std::fill_n(static_cast<std::uint32_t*>(bits), static_cast<std::size_t>(width) * height, 0u);
  // The bitmap becomes the context's drawing surface; the old object is kept so it can be put back
  // afterwards.
  const HGDIOBJ previous = SelectObject(state_->dc, bitmap);
  state_->Select(font);
  SetTextColor(state_->dc, RGB(255, 255, 255));
  SetBkMode(state_->dc, TRANSPARENT);
  // Top alignment puts y 0 at the line box's top, so image.top is 0, and the pen starts at x =
  // margin.
  SetTextAlign(state_->dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  const std::wstring wide = WideFromUtf8(line);
  const BOOL drawn = TextOutW(state_->dc, margin, 0, wide.c_str(), static_cast<int>(wide.size()));
  // GDI may batch drawing calls, so this finishes them before the bits are read directly.
  GdiFlush();
  if (drawn) {
    // White on black: any one channel is the coverage.
    image.left = -margin;
    image.top = 0;
    image.width = width;
    image.height = height;
    image.coverage.resize(static_cast<std::size_t>(width) * height);
    const std::uint32_t* pixels = static_cast<const std::uint32_t*>(bits);
    for (std::size_t i = 0; i < image.coverage.size(); ++i) {
      image.coverage[i] = static_cast<std::uint8_t>((pixels[i] >> 8) & 0xff);
    }
  } else {
    result = Failed("draw text");
  }
  // The bitmap is swapped out first, since GDI does not delete a bitmap still selected into a
  // context.
  SelectObject(state_->dc, previous);
  DeleteObject(bitmap);
  return result;
}

}  // namespace vmap
