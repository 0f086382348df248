#include "view/view_image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <vips/vips8>

#include "base/utf8_text.h"
#include "platform/file_system.h"
#include "platform/text_raster.h"
#include "view/view_labels.h"
#include "view/view_overlay.h"

namespace vmap {
namespace fs = std::filesystem;
namespace {

// The page's grey around the image.
constexpr double kBackground = 32.0;

}  // namespace

std::string WriteView(const fs::path& out, const ViewPyramid& pyramid, const ViewPlace& place,
                      const ViewDrawing& drawing, const std::vector<ViewMarker>& markers, const fs::path& output) {
  // The level the page shows at this zoom: the first below zoom 0, the
  // last past the last.
  const std::size_t shown =
      static_cast<std::size_t>(std::clamp(place.zoom, 0, static_cast<int>(pyramid.levels.size()) - 1));
  const ViewLevel& level = pyramid.levels[shown];
  // Screen px per pixel of the level shown: 2^zoom screen px per pixel of
  // the first level, and the level's pixels per first-level pixel.
  const double ratio = std::fabs(level.worldToPixel.m[0] / pyramid.levels[0].worldToPixel.m[0]);
  const double scale = std::ldexp(1.0, place.zoom) / ratio;
  double cu = 0.0, cv = 0.0;
  level.worldToPixel.Apply(place.x, place.z, cu, cv);

  try {
    const LibraryFolder outForLibrary(out);
    vips::VImage image = vips::VImage::new_from_file(PathText(ChildPath(outForLibrary.Path(), level.image)).c_str());
    if (image.width() != level.width || image.height() != level.height) {
      return level.image + " is not the size map.json gives: rebuild with vantorel-map build";
    }
    if (image.bands() == 2 || image.bands() == 4) {
      image = image.flatten(vips::VImage::option()->set("background", std::vector<double>{kBackground}));
    }
    if (image.bands() == 1) image = image.bandjoin({image, image});
    // Which stitched pixel each screen pixel's centre falls in, whole
    // numbers in double, so no rounding of the sampler decides it.
    const vips::VImage grid = vips::VImage::xyz(drawing.width, drawing.height).cast(VIPS_FORMAT_DOUBLE);
    const vips::VImage source = grid.linear({1.0 / scale, 1.0 / scale}, {cu + (0.5 - drawing.width / 2.0) / scale,
                                                                         cv + (0.5 - drawing.height / 2.0) / scale})
                                    .floor();
    const vips::VImage column = source[0];
    const vips::VImage row = source[1];
    const vips::VImage inside = (column >= 0) & (column < static_cast<double>(level.width)) & (row >= 0) &
                                (row < static_cast<double>(level.height));
    const vips::VImage sampled =
        image.mapim(source, vips::VImage::option()->set("interpolate", vips::VInterpolate::new_from_name("nearest")));
    const vips::VImage view =
        inside.ifthenelse(sampled.cast(VIPS_FORMAT_UCHAR), std::vector<double>{kBackground, kBackground, kBackground});
    vips::VImage written = view.cast(VIPS_FORMAT_UCHAR);
    // libvips reads a drawn view from here, in place, until the PNG is written.
    std::vector<std::uint8_t> drawnPixels;
    if (drawing.grid || drawing.markers) {
      // Drawn in memory: the whole view, 3 bytes a pixel.
      std::size_t bytes = 0;
      void* memory = written.write_to_memory(&bytes);
      std::vector<std::uint8_t> pixels(static_cast<std::uint8_t*>(memory), static_cast<std::uint8_t*>(memory) + bytes);
      g_free(memory);
      RgbCanvas canvas(drawing.width, drawing.height, std::move(pixels));
      ScreenPlacement screen;
      screen.worldToFirstPixel = pyramid.levels[0].worldToPixel;
      screen.scale = std::ldexp(1.0, place.zoom);
      double u0 = 0.0, v0 = 0.0;
      pyramid.levels[0].worldToPixel.Apply(place.x, place.z, u0, v0);
      screen.originX = drawing.width / 2.0 - u0 * screen.scale;
      screen.originY = drawing.height / 2.0 - v0 * screen.scale;
      // Texts need the system's renderer; without it the rest is drawn.
      TextRasterizer raster;
      const std::string missing = raster.Missing();
      if (!missing.empty()) std::fprintf(stderr, "vantorel-map: view: %s\n", missing.c_str());
      TextPainter painter(raster);
      TextPainter* text = missing.empty() ? &painter : nullptr;
      // In the page's order: lines, then the markers, then the cells' names
      // clear of them.
      if (drawing.grid) DrawGrid(canvas, screen, level.grid);
      std::vector<ScreenBox> taken;
      // The page gathers markers below its last zoom, two past the last level.
      if (drawing.markers) taken = DrawMarkers(canvas, screen, markers, place.zoom < pyramid.maxZoom + 2, text);
      if (drawing.grid && text != nullptr) DrawCellNames(canvas, painter, screen, level.grid, taken);
      if (!painter.Failure().Ok()) {
        return "cannot " + painter.Failure().step + ": " + painter.Failure().cause;
      }
      drawnPixels = canvas.Release();
      written = vips::VImage::new_from_memory(drawnPixels.data(), drawnPixels.size(), drawing.width, drawing.height, 3,
                                              VIPS_FORMAT_UCHAR);
    }
    // Written beside the output and renamed, so no half PNG is left.
    const fs::path partial = PathFromText(PathText(output) + ".partial");
    written.pngsave(PathText(partial).c_str());
    std::string error;
    if (!RenameEntry(partial, output, error)) {
      RemoveTree(partial, error);
      return "cannot write " + PrintableName(PathText(output));
    }
  } catch (const vips::VError& vipsError) {
    return std::string("libvips: ") + vipsError.what();
  }
  return "";
}

}  // namespace vmap
