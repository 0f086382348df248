/*
 * Measures, wraps and draws the page's text boxes on an RGB canvas. TextPainter asks the
 * rasterizer for advances and line heights in oversampled units, divides them down to CSS px, and
 * caches each advance by font and text. MarkerLabelBox sizes a label from PreLineLines and
 * WrappedLineCount. DrawTextBox fills a box and draws its text line by line through FittingStart
 * and DrawLine. DrawCellNames places grid names clear of the boxes the markers took. Once the
 * rasterizer fails, the painter keeps that failure, draws nothing more and measures any new text
 * as 0.
 */
#include "view/view_labels.h"

#include <algorithm>
#include <cmath>

namespace vmap {
namespace {

// The page's styles (map/web/index.html) on a screen without touch.
constexpr double kEm = 13.0;                        // the label's font size
// 14 em at 13 px is 182 px, the widest a marker label's content gets in MarkerLabelBox.
constexpr double kLabelMaxContentWidth = 14 * kEm;  // max-width: 14em
// A label taller than this many wrapped lines is sized to three, and DrawTextBox stops the rest at
// the box's bottom.
constexpr int kLabelMostLines = 3;                  // -webkit-line-clamp
// The label box's top-left corner is 9 px right of and 9 px above the marker's rounded anchor.
constexpr double kLabelFromAnchorX = 9.0;
constexpr double kLabelFromAnchorY = -9.0;
// A cell gets its name from this width on screen (kLabelCellPx).
constexpr double kNamedCellPx = 96.0;
// separateLabels' steps, in the name's height plus 4 px.
constexpr int kNameSteps[] = {0, -1, 1, -2, 2};
// With the grid name's 12 px line and 1 px padding on each side, a step is 14 + 4 = 18 px, so a
// name tries offsets 0, -18, +18, -36 and +36.
constexpr double kNameStepGap = 4.0;

// Newline is deliberately not blank: PreLineLines and DrawTextBox treat it as a line break, and
// LabelShown tests it apart.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Where each character of UTF-8 `text` starts, and its size at the end.
std::vector<std::size_t> CharacterStarts(const std::string& text) {
  // A byte of the form 10xxxxxx continues a character and every other byte starts one. A two-byte
  // "é" gives {0, 2}, so starts[k] is the byte length of the first k characters.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) starts.push_back(i);
  }
  starts.push_back(text.size());
  return starts;
}

// Drops the blanks a wrap leaves at the start of the next piece. Newlines are not blank, so they
// stay.
std::string TrimStart(const std::string& text) {
  std::size_t first = 0;
  while (first < text.size() && IsBlank(text[first])) ++first;
  return text.substr(first);
}

}  // namespace

// font: 12px/1 monospace; padding: 1px 3px; white on rgba(0, 0, 0, 0.6).
const TextBoxStyle kGridNameStyle{.font = {FontFamily::kMonospace, 12, false},
                                  .lineHeight = 12.0,
                                  .paddingX = 3.0,
                                  .paddingY = 1.0,
                                  .radius = 2.0,
                                  .background = {0, 0, 0},
                                  .backgroundAlpha = 0.6,
                                  .colour = {255, 255, 255}};
// font: 13px/1.25 sans-serif; padding: 1px 4px; #111 on rgba(255, 255, 255, 0.92).
const TextBoxStyle kMarkerLabelStyle{.font = {FontFamily::kSans, 13, false},
                                     .lineHeight = 13 * 1.25,
                                     .paddingX = 4.0,
                                     .paddingY = 1.0,
                                     .radius = 3.0,
                                     .background = {255, 255, 255},
                                     .backgroundAlpha = 0.92,
                                     .colour = {0x11, 0x11, 0x11}};
// font: bold 13px/30px sans-serif, centred, white, inside a 2-px border
// (the circle under it is view_overlay's).
const TextBoxStyle kClusterCountStyle{.font = {FontFamily::kSans, 13, true},
                                      .lineHeight = 30.0,
                                      .border = 2.0,
                                      .radius = 17.0,
                                      .centred = true,
                                      .colour = {255, 255, 255}};

// Example: "  a \t b \n c" gives {"a b", "c"}. Blanks at a line's start are skipped while the line
// is empty, a run after text adds one space, and the loop below pops a space left at the end.
std::vector<std::string> PreLineLines(const std::string& label) {
  std::vector<std::string> lines(1);
  for (const char c : label) {
    if (c == '\n') {
      lines.emplace_back();
    } else if (IsBlank(c)) {
      if (!lines.back().empty() && lines.back().back() != ' ') lines.back() += ' ';
    } else {
      lines.back() += c;
    }
  }
  for (std::string& line : lines) {
    if (!line.empty() && line.back() == ' ') line.pop_back();
  }
  return lines;
}

// Only a label holding some character that is neither blank nor '\n' gets a box; the empty string
// gets none.
bool LabelShown(const std::string& label) {
  return std::any_of(label.begin(), label.end(), [](char c) { return !IsBlank(c) && c != '\n'; });
}

// Advances are cached as the rasterizer's integer, oversampled result and divided on each return.
// After a failure the rasterizer is not asked, and 0 is cached for that text, so it measures 0
// from then on.
double TextPainter::Advance(const TextFont& font, const std::string& text) {
  const auto key = std::make_tuple(static_cast<int>(font.family), font.sizePx, font.bold, text);
  const auto known = advances_.find(key);
  if (known != advances_.end()) return known->second / static_cast<double>(kTextOversample);
  int advance = 0;
  if (failure_.Ok()) {
    const StepResult result = raster_.Advance(font, text, advance);
    if (!result.Ok()) failure_ = result;
  }
  advances_[key] = advance;
  return advance / static_cast<double>(kTextOversample);
}

// Not cached: the rasterizer is asked on every call, and the result is 0 once a failure is kept.
double TextPainter::LineHeight(const TextFont& font) {
  int height = 0;
  if (failure_.Ok()) {
    const StepResult result = raster_.LineHeight(font, height);
    if (!result.Ok()) failure_ = result;
  }
  return height / static_cast<double>(kTextOversample);
}

std::string TextPainter::FittingStart(const TextFont& font, const std::string& line, double width) {
  const std::vector<std::size_t> starts = CharacterStarts(line);
  const std::size_t characters = starts.size() - 1;
  // An empty line has no character to keep and comes back empty.
  if (characters == 0) return line;
  // A start's advance grows with its length: the longest that fits, found
  // by halves.
  std::size_t low = 1, high = characters;
  // Binary search over character counts; low starts at 1, so the first character is kept even when
  // it alone is wider. For "abc", with starts {0,1,2,3}, the search tries 2 and then 3 (or 1), and
  // ends at the longest count that fits.
  while (low < high) {
    const std::size_t middle = (low + high + 1) / 2;
    // The half-pixel slack lets a start that fits only after rounding still count as fitting.
    if (Advance(font, line.substr(0, starts[middle])) <= width + 0.5) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return line.substr(0, starts[low]);
}

// Each source line counts once even when empty, because the do-while counts before it tests for
// rest.
int TextPainter::WrappedLineCount(const TextFont& font, const std::vector<std::string>& lines, double width) {
  int count = 0;
  for (const std::string& line : lines) {
    std::string rest = line;
    do {
      // As many whole words as fit; a word alone wider than the line is
      // broken where it passes.
      std::size_t end = rest.size();
      // A piece that fits whole keeps end at its size and is the last line of this source line.
      if (Advance(font, rest) > width) {
        std::size_t space = rest.find(' ');
        end = std::string::npos;
        // end becomes the last space whose prefix fits. Spaces are tried left to right, and the
        // search stops at the first prefix too wide.
        while (space != std::string::npos && Advance(font, rest.substr(0, space)) <= width) {
          end = space;
          space = rest.find(' ', space + 1);
        }
        // With no fitting word boundary, the first word is cut. Passing width - 0.5 cancels
        // FittingStart's + 0.5 slack, so the cut fits within width itself. FittingStart keeps at
        // least one character, so the loop always advances.
        if (end == std::string::npos) end = FittingStart(font, rest, width - 0.5).size();
      }
      rest = TrimStart(rest.substr(end));
      ++count;
    } while (!rest.empty());
  }
  return count;
}

void TextPainter::DrawLine(RgbCanvas& canvas, const TextFont& font, const std::string& line, double penX,
                           double middleY, const std::uint8_t colour[3], const ScreenBox& clip, double radius) {
  // After the first failure nothing more is drawn.
  if (!failure_.Ok()) return;
  TextLineImage image;
  const StepResult result = raster_.Draw(font, line, image);
  if (!result.Ok()) {
    failure_ = result;
    return;
  }
  if (image.width == 0 || image.height == 0) return;
  // The canvas' middle baseline: the font's line box centred on the line.
  const long long originX = std::llround(penX * kTextOversample) + image.left;
  const long long originY = std::llround((middleY - LineHeight(font) / 2.0) * kTextOversample) + image.top;
  // Floor division toward minus infinity, so glyph parts left of or above the canvas fall in the
  // right pixel. With an oversample of 4, -5 gives -2 and 5 gives 1.
  const auto floorDivide = [](long long value) {
    return value >= 0 ? value / kTextOversample : -((-value + kTextOversample - 1) / kTextOversample);
  };
  const long long firstX = floorDivide(originX);
  const long long firstY = floorDivide(originY);
  const long long endX = floorDivide(originX + image.width - 1) + 1;
  const long long endY = floorDivide(originY + image.height - 1) + 1;
  const long long columns = endX - firstX;
  // One sum per covered screen pixel, adding the coverage of every oversampled sample that falls
  // in it.
  std::vector<int> sums(static_cast<std::size_t>(columns * (endY - firstY)), 0);
  for (int j = 0; j < image.height; ++j) {
    const long long y = floorDivide(originY + j) - firstY;
    for (int i = 0; i < image.width; ++i) {
      const long long x = floorDivide(originX + i) - firstX;
      sums[static_cast<std::size_t>(y * columns + x)] += image.coverage[static_cast<std::size_t>(j) * image.width + i];
    }
  }
  // The sum of a pixel whose samples are all fully covered; sum / kFull is the pixel's coverage
  // from 0 to 1.
  constexpr double kFull = 255.0 * kTextOversample * kTextOversample;
  // Only the part of the glyph block that lies on the canvas is blended, which keeps Blend's x and
  // y in range.
  for (long long y = std::max(firstY, 0LL); y < std::min(endY, static_cast<long long>(canvas.Height())); ++y) {
    for (long long x = std::max(firstX, 0LL); x < std::min(endX, static_cast<long long>(canvas.Width())); ++x) {
      const int sum = sums[static_cast<std::size_t>((y - firstY) * columns + (x - firstX))];
      if (sum == 0) continue;
      // The text is clipped by the share of the pixel inside the rounded clip box, so glyphs fade
      // out at the box's round corners.
      const double inside = RoundedBoxShare(clip, radius, static_cast<int>(x), static_cast<int>(y));
      if (inside > 0.0) canvas.Blend(static_cast<int>(x), static_cast<int>(y), colour, sum / kFull * inside);
    }
  }
}

void DrawTextBox(RgbCanvas& canvas, TextPainter& text, const TextBoxStyle& style, const ScreenBox& box,
                 const std::string& innerText, bool drawBackground) {
  // The background is filled even when the text is blank, as for a marker's label box.
  if (drawBackground && style.backgroundAlpha > 0.0) {
    canvas.FillRoundedBox(box, style.radius, style.background, style.backgroundAlpha);
  }
  if (!LabelShown(innerText)) return;
  const ScreenBox inner{box.left + style.border, box.top + style.border, box.right - style.border,
                        box.bottom - style.border};
  // The clip radius is the box's radius, capped at half its sides, minus the border. The cluster
  // style's 17 px radius on a 34 px box with a 2 px border gives 15.
  const double innerRadius = std::max(
      0.0, std::min({style.radius, (box.right - box.left) / 2.0, (box.bottom - box.top) / 2.0}) - style.border);
  const double left = inner.left + style.paddingX;
  const double width = inner.right - style.paddingX - left;
  // y is the middle of the current line box; the first middle is half a line below the padding.
  double y = inner.top + style.paddingY + style.lineHeight / 2.0;
  std::size_t from = 0;
  // `<=` lets a text ending in '\n' give one last empty piece, which draws nothing; from then
  // passes the size and the loop ends.
  while (from <= innerText.size()) {
    std::size_t end = innerText.find('\n', from);
    if (end == std::string::npos) end = innerText.size();
    std::string rest = innerText.substr(from, end - from);
    // Drawing stops once a line's middle reaches the box's bottom. This is how labels past three
    // lines are left out.
    while (!rest.empty() && y < box.bottom) {
      const std::string line = text.FittingStart(style.font, rest, width);
      // A centred line is centred on the whole box, not on the padded inner box.
      const double penX = style.centred ? (box.left + box.right) / 2.0 - text.Advance(style.font, line) / 2.0 : left;
      text.DrawLine(canvas, style.font, line, penX, y, style.colour, inner, innerRadius);
      rest = TrimStart(rest.substr(line.size()));
      y += style.lineHeight;
    }
    from = end + 1;
  }
}

// Example: a 100 px widest line wrapped into 2 lines gives a box 100 + 8 px wide and 2 × 16.25 + 2
// = 34.5 px high.
ScreenBox MarkerLabelBox(TextPainter& text, const std::string& label, double anchorX, double anchorY) {
  const TextBoxStyle& style = kMarkerLabelStyle;
  const std::vector<std::string> lines = PreLineLines(label);
  double widest = 0.0;
  for (const std::string& line : lines) widest = std::max(widest, text.Advance(style.font, line));
  const double width = std::min(widest, kLabelMaxContentWidth);
  const int shown = std::min(kLabelMostLines, text.WrappedLineCount(style.font, lines, width));
  ScreenBox box;
  box.left = anchorX + kLabelFromAnchorX;
  box.top = anchorY + kLabelFromAnchorY;
  box.right = box.left + width + 2 * style.paddingX;
  box.bottom = box.top + shown * style.lineHeight + 2 * style.paddingY;
  return box;
}

void DrawCellNames(RgbCanvas& canvas, TextPainter& text, const ScreenPlacement& place, const GridShape& grid,
                   const std::vector<ScreenBox>& taken) {
  // A cell's screen width is cell size × |m[0]| × scale. With a 512 cell, m[0] of 0.25 and scale 1
  // that is 128 px, so names are drawn; at 64 px they are not.
  const double cellPx = grid.cellSize * std::fabs(place.worldToFirstPixel.m[0]) * place.scale;
  if (cellPx < kNamedCellPx) return;
  // The cells whose centres' rows and columns the view's corners reach.
  const Affine toWorld = place.worldToFirstPixel.Inverse();
  // Screen to world: undo the placement's origin and scale, then apply the inverse transform.
  const auto worldAt = [&](double sx, double sy, double& x, double& z) {
    toWorld.Apply((sx - place.originX) / place.scale, (sy - place.originY) / place.scale, x, z);
  };
  double x0 = 0.0, z0 = 0.0, x1 = 0.0, z1 = 0.0;
  worldAt(0.0, 0.0, x0, z0);
  worldAt(canvas.Width(), canvas.Height(), x1, z1);
  // Cell c spans from firstCell - size/2 + c × size. With first 256 and size 512, the value 700
  // gives floor(700 / 512) = 1.
  const auto cellOf = [&](double value, double first) {
    return static_cast<long long>(std::floor((value - (first - grid.cellSize / 2.0)) / grid.cellSize));
  };
  const long long columnA = cellOf(x0, grid.firstCellX), columnB = cellOf(x1, grid.firstCellX);
  const long long rowA = cellOf(z0, grid.firstCellZ), rowB = cellOf(z1, grid.firstCellZ);
  const std::pair<long long, long long> columns = std::minmax(columnA, columnB);
  const std::pair<long long, long long> rows = std::minmax(rowA, rowB);
  const TextBoxStyle& style = kGridNameStyle;
  const double height = style.lineHeight + 2 * style.paddingY;
  // Rows and columns are clamped to the grid's 0..cells-1, so a view past the grid's edge names
  // only real cells.
  for (long long r = std::max(0LL, rows.first); r <= std::min<long long>(grid.cells - 1, rows.second); ++r) {
    for (long long c = std::max(0LL, columns.first); c <= std::min<long long>(grid.cells - 1, columns.second); ++c) {
      const std::string name = "grid_" + std::to_string(r) + "_" + std::to_string(c);
      double sx = 0.0, sy = 0.0;
      // A cell's centre is firstCell plus its index times the cell size.
      place.ToScreen(grid.firstCellX + c * grid.cellSize, grid.firstCellZ + r * grid.cellSize, sx, sy);
      // Centred on its anchor, the rounded point.
      const double width = text.Advance(style.font, name) + 2 * style.paddingX;
      const double ax = std::round(sx), ay = std::round(sy);
      const ScreenBox centred{ax - width / 2.0, ay - height / 2.0, ax + width / 2.0, ay + height / 2.0};
      const ScreenBox* clear = nullptr;
      ScreenBox moved = centred;
      // The first offset whose box overlaps no taken box wins. moved is not touched after the
      // break, so clear stays valid.
      for (const int step : kNameSteps) {
        moved = centred;
        moved.top += step * (height + kNameStepGap);
        moved.bottom += step * (height + kNameStepGap);
        if (std::none_of(taken.begin(), taken.end(), [&](const ScreenBox& t) { return moved.Overlaps(t); })) {
          clear = &moved;
          break;
        }
      }
      // A name with no clear offset is left out.
      if (clear != nullptr) DrawTextBox(canvas, text, style, *clear, name, true);
    }
  }
}

}  // namespace vmap
