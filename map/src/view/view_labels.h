#pragma once
// The page's texts in `vantorel-map view`: cell names, markers' labels and
// clusters' counts, in the boxes the page's styles give them (map/web/
// index.html) and drawn as the page's "save view" draws a box's text: its
// own line breaks kept, each line cut where the next character would pass
// the box's width, lines stopped at the box's bottom, the text clipped to
// the box. Widths come from the system's text renderer (platform/text_raster.h), so
// a box may be a pixel wider or narrower than the browser's; its anchor
// and offsets are the page's.
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "base/step_result.h"
#include "platform/text_raster.h"
#include "view/view_overlay.h"

namespace vmap {

// A label's lines as the page's `white-space: pre-line` shows them: its
// own line breaks kept, runs of spaces and tabs one space, none at a
// line's ends.
std::vector<std::string> PreLineLines(const std::string& label);
// Whether the page gives a label a box: not for one of only white space.
bool LabelShown(const std::string& label);

// Measures through the system's renderer, remembering what it measured;
// draws lines of text onto a canvas. The first failure is kept and stops
// the rest.
class TextPainter {
 public:
  explicit TextPainter(TextRasterizer& raster) : raster_(raster) {}
  const StepResult& Failure() const { return failure_; }
  // In CSS px.
  double Advance(const TextFont& font, const std::string& text);
  double LineHeight(const TextFont& font);
  // The longest start of `line`, a whole character at least, whose advance
  // is within `width` + 0.5, as the page cuts a line it draws.
  std::string FittingStart(const TextFont& font, const std::string& line, double width);
  // How many lines the browser wraps `lines` into at `width`: between
  // words, and inside a word only where it alone is wider.
  int WrappedLineCount(const TextFont& font, const std::vector<std::string>& lines, double width);
  // `line` with its pen at `penX` and the middle of its line box at
  // `middleY`, clipped to `clip` with round corners of `radius`.
  void DrawLine(RgbCanvas& canvas, const TextFont& font, const std::string& line, double penX, double middleY,
                const std::uint8_t colour[3], const ScreenBox& clip, double radius);

 private:
  TextRasterizer& raster_;
  StepResult failure_;
  std::map<std::tuple<int, int, bool, std::string>, int> advances_;
};

// A text box as the page styles it.
struct TextBoxStyle {
  TextFont font;
  double lineHeight = 0.0;  // CSS px
  double paddingX = 0.0;
  double paddingY = 0.0;
  double border = 0.0;
  double radius = 0.0;
  bool centred = false;
  std::uint8_t background[3] = {0, 0, 0};
  double backgroundAlpha = 0.0;
  std::uint8_t colour[3] = {0, 0, 0};
};

extern const TextBoxStyle kGridNameStyle;
extern const TextBoxStyle kMarkerLabelStyle;
extern const TextBoxStyle kClusterCountStyle;

// The page's "save view" for one box: its background (the border and the
// round corners are the caller's when it has them) then its text, lines
// cut to its width and stopped at its bottom.
void DrawTextBox(RgbCanvas& canvas, TextPainter& text, const TextBoxStyle& style, const ScreenBox& box,
                 const std::string& innerText, bool drawBackground);

// A marker's label box: right of and above its anchor (the rounded screen
// point), as wide as its widest line up to 14 em, as high as the browser's
// wrapped lines up to 3.
ScreenBox MarkerLabelBox(TextPainter& text, const std::string& label, double anchorX, double anchorY);

// The cells' names grid_<row>_<column> at their centres, for the cells in
// view when a cell is at least 96 screen px wide; each moved above or below
// its centre clear of `taken` (the markers' dots, labels and clusters), or
// left out where no place is clear, as the page places them.
void DrawCellNames(RgbCanvas& canvas, TextPainter& text, const ScreenPlacement& place, const GridShape& grid,
                   const std::vector<ScreenBox>& taken);

}  // namespace vmap
