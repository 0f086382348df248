#include <glib.h>
#include <vips/vips.h>

#include <algorithm>
#include <map>

#include "platform/text_raster.h"

namespace vmap {
namespace {

// libvips' text operation takes pango's point sizes at a resolution in dpi:
// at 72 dpi a point is a pixel.
constexpr int kDpi = 72 * kTextOversample;

std::string FontDescription(const TextFont& font) {
  return std::string(font.family == FontFamily::kMonospace ? "monospace" : "sans-serif") +
         (font.bold ? " bold " : " ") + std::to_string(font.sizePx);
}

struct Ink {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> coverage;
};

// libvips' message, one line, and its buffer emptied for the next.
StepResult LibraryFailure() {
  std::string cause = vips_error_buffer();
  vips_error_clear();
  std::replace(cause.begin(), cause.end(), '\n', ' ');
  while (!cause.empty() && cause.back() == ' ') cause.pop_back();
  return StepResult::Failure(1, "draw text", cause);
}

// `text` as pango markup reads it, so '<' and '&' are drawn as themselves.
StepResult DrawInk(const TextFont& font, const std::string& text, Ink& ink, bool keepPixels) {
  gchar* escaped = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
  VipsImage* image = nullptr;
  const int failed =
      vips_text(&image, escaped, "font", FontDescription(font).c_str(), "dpi", kDpi, static_cast<void*>(nullptr));
  g_free(escaped);
  if (failed != 0) return LibraryFailure();
  ink.left = vips_image_get_xoffset(image);
  ink.top = vips_image_get_yoffset(image);
  ink.width = vips_image_get_width(image);
  ink.height = vips_image_get_height(image);
  if (keepPixels) {
    std::size_t bytes = 0;
    void* pixels = vips_image_write_to_memory(image, &bytes);
    if (pixels == nullptr || bytes != static_cast<std::size_t>(ink.width) * ink.height) {
      g_free(pixels);
      g_object_unref(image);
      return LibraryFailure();
    }
    ink.coverage.assign(static_cast<std::uint8_t*>(pixels), static_cast<std::uint8_t*>(pixels) + bytes);
    g_free(pixels);
  }
  g_object_unref(image);
  return {};
}

bool HasInk(const std::string& line) {
  return std::any_of(line.begin(), line.end(), [](char c) { return c != ' ' && c != '\t'; });
}

}  // namespace

struct TextRasterizer::State {
  // Per font: the right edge of a bar alone, which every advance needs.
  std::map<std::string, int> barRight;
  std::map<std::string, int> lineHeight;
};

TextRasterizer::TextRasterizer() : state_(std::make_unique<State>()) {}
TextRasterizer::~TextRasterizer() = default;

std::string TextRasterizer::Missing() const {
  // libvips registers its text operation only when it was built with pango.
  if (vips_type_find("VipsOperation", "text") != 0) return {};
  return "this libvips has no text operation (built without pango): texts are not drawn";
}

StepResult TextRasterizer::Advance(const TextFont& font, const std::string& line, int& advance) {
  advance = 0;
  if (line.empty()) return {};
  // The text's ink says nothing of its spaces and side bearings; the right
  // edge of a bar after it, less that of the bar alone, is its advance.
  const std::string key = FontDescription(font);
  auto bar = state_->barRight.find(key);
  if (bar == state_->barRight.end()) {
    Ink alone;
    const StepResult result = DrawInk(font, "|", alone, false);
    if (!result.Ok()) return result;
    bar = state_->barRight.emplace(key, alone.left + alone.width).first;
  }
  Ink withBar;
  const StepResult result = DrawInk(font, line + "|", withBar, false);
  if (result.Ok()) advance = (withBar.left + withBar.width) - bar->second;
  return result;
}

StepResult TextRasterizer::LineHeight(const TextFont& font, int& height) {
  const std::string key = FontDescription(font);
  const auto known = state_->lineHeight.find(key);
  if (known != state_->lineHeight.end()) {
    height = known->second;
    return {};
  }
  // Two lines' ink reaches one line box further down than one line's.
  Ink one, two;
  StepResult result = DrawInk(font, "|", one, false);
  if (result.Ok()) result = DrawInk(font, "|\n|", two, false);
  if (result.Ok()) {
    height = (two.top + two.height) - (one.top + one.height);
    state_->lineHeight.emplace(key, height);
  }
  return result;
}

StepResult TextRasterizer::Draw(const TextFont& font, const std::string& line, TextLineImage& image) {
  image = TextLineImage{};
  if (!HasInk(line)) return {};
  Ink ink;
  const StepResult result = DrawInk(font, line, ink, true);
  if (!result.Ok()) return result;
  image.left = ink.left;
  image.top = ink.top;
  image.width = ink.width;
  image.height = ink.height;
  image.coverage = std::move(ink.coverage);
  return {};
}

}  // namespace vmap
