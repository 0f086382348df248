#include "commands/view.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>
#include <vips/vips8>

#include "capture/geometry.h"
#include "page/manifest.h"
#include "platform/file_system.h"
#include "platform/text_raster.h"
#include "view/view_labels.h"
#include "view/view_overlay.h"

namespace vmap {
namespace {

namespace fs = std::filesystem;

// The page's grey around the image.
constexpr double kBackground = 32.0;
// Zooms the page offers are far inside this; a hash beyond it is a mistake.
constexpr int kMaxZoomMagnitude = 30;

bool ParseNumber(const std::string& text, double& value) {
  if (text.empty()) return false;
  std::size_t used = 0;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    return false;
  }
  return used == text.size() && std::isfinite(value);
}

std::string Decode(const std::string& text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      decoded += text[i] == '+' ? ' ' : text[i];
    }
  }
  return decoded;
}

struct Level {
  std::string image;
  long long width = 0;
  long long height = 0;
  Affine worldToPixel;
  GridShape grid;
};

// Grids the page would draw: a few thousand cells a side at most.
constexpr int kMostCells = 100000;

bool ReadGrid(const nlohmann::json& map, GridShape& grid) {
  const auto bounds = map.find("bounds");
  if (bounds == map.end() || !bounds->is_object()) return false;
  double* const sides[] = {&grid.bounds.minX, &grid.bounds.maxX, &grid.bounds.minZ, &grid.bounds.maxZ};
  const char* const names[] = {"minX", "maxX", "minZ", "maxZ"};
  for (int i = 0; i < 4; ++i) {
    const auto value = bounds->find(names[i]);
    if (value == bounds->end() || !value->is_number() || !std::isfinite(value->get<double>())) return false;
    *sides[i] = value->get<double>();
  }
  const auto cells = map.find("cells");
  const auto cellSize = map.find("cellSize");
  if (cells == map.end() || !cells->is_number_integer() || cellSize == map.end() || !cellSize->is_number())
    return false;
  const auto firstCell = map.find("firstCell");
  if (firstCell == map.end() || !firstCell->is_object()) return false;
  const auto firstX = firstCell->find("x");
  const auto firstZ = firstCell->find("z");
  if (firstX == firstCell->end() || !firstX->is_number() || firstZ == firstCell->end() || !firstZ->is_number()) {
    return false;
  }
  grid.firstCellX = firstX->get<double>();
  grid.firstCellZ = firstZ->get<double>();
  grid.cells = cells->get<int>();
  grid.cellSize = cellSize->get<double>();
  return std::isfinite(grid.firstCellX) && std::isfinite(grid.firstCellZ) && grid.cells >= 1 &&
         grid.cells <= kMostCells && std::isfinite(grid.cellSize) && grid.cellSize > 0.0 &&
         grid.bounds.minX < grid.bounds.maxX && grid.bounds.minZ < grid.bounds.maxZ;
}

// The manifest's markers as the page takes them: one without a numeric x
// and z is left out, a colour it would not use is the default, a label
// that is not text is none.
std::vector<ViewMarker> ReadMarkers(const nlohmann::json& manifest) {
  std::vector<ViewMarker> markers;
  const auto list = manifest.find("markers");
  if (list == manifest.end() || !list->is_array()) return markers;
  for (const auto& item : *list) {
    if (!item.is_object()) continue;
    const auto x = item.find("x");
    const auto z = item.find("z");
    if (x == item.end() || z == item.end() || !x->is_number() || !z->is_number()) continue;
    ViewMarker marker;
    marker.x = x->get<double>();
    marker.z = z->get<double>();
    if (!std::isfinite(marker.x) || !std::isfinite(marker.z)) continue;
    const auto colour = item.find("color");
    if (colour != item.end() && colour->is_string()) ParseMarkerColour(colour->get<std::string>(), marker.colour);
    const auto label = item.find("label");
    if (label != item.end() && label->is_string()) marker.label = label->get<std::string>();
    markers.push_back(marker);
  }
  return markers;
}

}  // namespace

bool ParseViewHash(const std::string& hash, ViewPlace& place, std::string& error) {
  std::string text = hash;
  if (!text.empty() && text[0] == '#') text.erase(0, 1);
  bool haveMap = false, haveX = false, haveZ = false, haveZoom = false;
  std::stringstream parts(text);
  std::string part;
  while (std::getline(parts, part, '&')) {
    const std::size_t equals = part.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = part.substr(0, equals);
    const std::string value = Decode(part.substr(equals + 1));
    double number = 0.0;
    if (key == "map") {
      place.map = value;
      haveMap = !value.empty();
    } else if (key == "x" || key == "z") {
      if (!ParseNumber(value, number)) {
        error = "the hash's " + key + " is not a number: " + value;
        return false;
      }
      (key == "x" ? place.x : place.z) = number;
      (key == "x" ? haveX : haveZ) = true;
    } else if (key == "zoom") {
      if (!ParseNumber(value, number) || number != std::floor(number) || std::fabs(number) > kMaxZoomMagnitude) {
        error = "the hash's zoom is not a whole number within " + std::to_string(kMaxZoomMagnitude) + ": " + value;
        return false;
      }
      place.zoom = static_cast<int>(number);
      haveZoom = true;
    }
  }
  if (!(haveMap && haveX && haveZ && haveZoom)) {
    error = "the hash needs map, x, z and zoom, as the web map writes it: #map=map1&x=-450.00&z=120.00&zoom=1";
    return false;
  }
  return true;
}

int RunView(const ViewOptions& options) {
  const auto fail = [](const std::string& line) {
    std::fprintf(stderr, "vantorel-map: view: %s\n", line.c_str());
    return 1;
  };
  ViewPlace place;
  std::string error;
  if (!ParseViewHash(options.hash, place, error)) return fail(error);

  std::ifstream file(options.out / "map.json", std::ios::binary);
  if (!file) return fail((options.out / "map.json").string() + " cannot be read: is OUT a folder vantorel-map built?");
  nlohmann::json manifest;
  try {
    manifest = nlohmann::json::parse(file);
  } catch (const nlohmann::json::exception& parseError) {
    return fail((options.out / "map.json").string() + " is not valid JSON: rebuild with vantorel-map build");
  }
  const auto& pyramids = manifest.find("pyramids");
  const auto& maps = manifest.find("maps");
  if (pyramids == manifest.end() || !pyramids->is_array() || maps == manifest.end() || !maps->is_array()) {
    return fail("map.json has no pyramids or maps: rebuild with vantorel-map build");
  }
  // The level the page shows at this zoom: the first below zoom 0, the
  // last past the last.
  std::vector<Level> levels;
  int minZoom = 0;
  int maxZoom = 0;
  for (const auto& pyramid : *pyramids) {
    if (!pyramid.is_object() || !pyramid.contains("maps") || !pyramid["maps"].is_array() || pyramid["maps"].empty() ||
        pyramid["maps"][0] != place.map) {
      continue;
    }
    minZoom = pyramid.value("minZoom", 0);
    maxZoom = pyramid.value("maxZoom", 0);
    for (const auto& name : pyramid["maps"]) {
      for (const auto& map : *maps) {
        if (!map.is_object() || map.value("name", "") != name) continue;
        Level level;
        if (!map.contains("image") || !map["image"].is_string()) {
          return fail(name.get<std::string>() + " has no stitched PNG in OUT (wider than a PNG may be)");
        }
        level.image = map["image"];
        level.width = map.value("width", 0LL);
        level.height = map.value("height", 0LL);
        if (!ReadTransform(map, "worldToPixel", level.worldToPixel) || level.width <= 0 || level.height <= 0) {
          return fail(name.get<std::string>() + " in map.json has no size or worldToPixel: rebuild it");
        }
        if (options.grid && !ReadGrid(map, level.grid)) {
          return fail(name.get<std::string>() +
                      " in map.json has no bounds, cells, cellSize or firstCell for --grid: rebuild it");
        }
        levels.push_back(level);
      }
    }
  }
  if (levels.empty()) return fail("map.json has no capture whose first map is " + place.map);
  if (place.zoom < minZoom || place.zoom > minZoom + kMaxZoomMagnitude) {
    return fail("zoom " + std::to_string(place.zoom) + " is below the map's smallest, " + std::to_string(minZoom));
  }
  const std::size_t shown = static_cast<std::size_t>(std::clamp(place.zoom, 0, static_cast<int>(levels.size()) - 1));
  const Level& level = levels[shown];
  // Screen px per pixel of the level shown: 2^zoom screen px per pixel of
  // the first level, and the level's pixels per first-level pixel.
  const double ratio = std::fabs(level.worldToPixel.m[0] / levels[0].worldToPixel.m[0]);
  const double scale = std::ldexp(1.0, place.zoom) / ratio;
  double cu = 0.0, cv = 0.0;
  level.worldToPixel.Apply(place.x, place.z, cu, cv);

  try {
    const LibraryFolder outForLibrary(options.out);
    vips::VImage image = vips::VImage::new_from_file(PathText(outForLibrary.Path() / level.image).c_str());
    if (image.width() != level.width || image.height() != level.height) {
      return fail(level.image + " is not the size map.json gives: rebuild with vantorel-map build");
    }
    if (image.bands() == 2 || image.bands() == 4) {
      image = image.flatten(vips::VImage::option()->set("background", std::vector<double>{kBackground}));
    }
    if (image.bands() == 1) image = image.bandjoin({image, image});
    // Which stitched pixel each screen pixel's centre falls in, whole
    // numbers in double, so no rounding of the sampler decides it.
    const vips::VImage grid = vips::VImage::xyz(options.width, options.height).cast(VIPS_FORMAT_DOUBLE);
    const vips::VImage source = grid.linear({1.0 / scale, 1.0 / scale}, {cu + (0.5 - options.width / 2.0) / scale,
                                                                         cv + (0.5 - options.height / 2.0) / scale})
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
    if (options.grid || options.markers) {
      // Drawn in memory: the whole view, 3 bytes a pixel.
      std::size_t bytes = 0;
      void* memory = written.write_to_memory(&bytes);
      std::vector<std::uint8_t> pixels(static_cast<std::uint8_t*>(memory), static_cast<std::uint8_t*>(memory) + bytes);
      g_free(memory);
      RgbCanvas canvas(options.width, options.height, std::move(pixels));
      ScreenPlacement screen;
      screen.worldToFirstPixel = levels[0].worldToPixel;
      screen.scale = std::ldexp(1.0, place.zoom);
      double u0 = 0.0, v0 = 0.0;
      levels[0].worldToPixel.Apply(place.x, place.z, u0, v0);
      screen.originX = options.width / 2.0 - u0 * screen.scale;
      screen.originY = options.height / 2.0 - v0 * screen.scale;
      // Texts need the system's renderer; without it the rest is drawn.
      TextRasterizer raster;
      const std::string missing = raster.Missing();
      if (!missing.empty()) std::fprintf(stderr, "vantorel-map: view: %s\n", missing.c_str());
      TextPainter painter(raster);
      TextPainter* text = missing.empty() ? &painter : nullptr;
      // In the page's order: lines, then the markers, then the cells' names
      // clear of them.
      if (options.grid) DrawGrid(canvas, screen, level.grid);
      std::vector<ScreenBox> taken;
      // The page gathers markers below its last zoom, two past the last level.
      if (options.markers) taken = DrawMarkers(canvas, screen, ReadMarkers(manifest), place.zoom < maxZoom + 2, text);
      if (options.grid && text != nullptr) DrawCellNames(canvas, painter, screen, level.grid, taken);
      if (!painter.Failure().Ok()) {
        return fail("cannot " + painter.Failure().step + ": " + painter.Failure().cause);
      }
      drawnPixels = canvas.Release();
      written = vips::VImage::new_from_memory(drawnPixels.data(), drawnPixels.size(), options.width, options.height, 3,
                                              VIPS_FORMAT_UCHAR);
    }
    // Written beside the output and renamed, so no half PNG is left.
    const fs::path partial = PathFromText(PathText(options.output) + ".partial");
    written.pngsave(PathText(partial).c_str());
    std::error_code code;
    fs::rename(partial, options.output, code);
    if (code) {
      fs::remove(partial, code);
      return fail("cannot write " + options.output.string());
    }
  } catch (const vips::VError& vipsError) {
    return fail(std::string("libvips: ") + vipsError.what());
  }
  return 0;
}

}  // namespace vmap
