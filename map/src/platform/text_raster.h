#pragma once
// Lines of text drawn by the system's own text renderer: pango through
// libvips' `text` operation on Linux (posix/text_raster_vips.cpp), GDI on Windows
// (win/text_raster_win.cpp). Everything is drawn and measured at
// kTextOversample times the screen's pixels, so a line may start between
// two pixels and its shrunk coverage is close to a browser's unhinted text.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/step_result.h"

namespace vmap {

constexpr int kTextOversample = 4;

enum class FontFamily { kSans, kMonospace };

struct TextFont {
  FontFamily family = FontFamily::kSans;
  int sizePx = 13;  // CSS px on the screen
  bool bold = false;
};

// One line's coverage, 0 to 255, in oversampled pixels. `left` and `top`
// place its first column and row from the line's logical top-left corner:
// the pen's start and the top of the font's line box (ascent + descent).
struct TextLineImage {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> coverage;  // rows of `width`, top to bottom
};

class TextRasterizer {
 public:
  TextRasterizer();
  ~TextRasterizer();
  TextRasterizer(const TextRasterizer&) = delete;
  TextRasterizer& operator=(const TextRasterizer&) = delete;

  // Empty when this system can draw text; else why not, in one line.
  std::string Missing() const;
  // How far the pen moves over `line`, in oversampled pixels.
  StepResult Advance(const TextFont& font, const std::string& line, int& advance);
  // The font's ascent + descent, in oversampled pixels.
  StepResult LineHeight(const TextFont& font, int& height);
  // `line` drawn on one line; an image of no pixels when it has no ink.
  StepResult Draw(const TextFont& font, const std::string& line, TextLineImage& image);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vmap
