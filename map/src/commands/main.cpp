// vantorel-map: turns a capture's folder of TGA tiles into maps.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <vips/vips8>

#include "commands/bare_form.h"
#include "commands/build.h"
#include "commands/check.h"
#include "commands/view.h"
#include "platform/command_line.h"
#include "platform/desktop.h"
#include "platform/file_system.h"
#include "platform/interrupt.h"
#include "vantorel_version.h"

namespace {

// CLI11's own file checks take the name in the narrow encoding, which on
// Windows is the ANSI code page: these read it as UTF-8, as the tool does.
CLI::Validator Existing(bool folder) {
  return CLI::Validator(
      [folder](std::string& text) {
        std::error_code code;
        const std::filesystem::path path = vmap::PathFromText(text);
        if (folder ? std::filesystem::is_directory(path, code) : std::filesystem::is_regular_file(path, code)) {
          return std::string();
        }
        return std::string(folder ? "Directory" : "File") + " does not exist: " + text;
      },
      folder ? "DIR" : "FILE");
}

// The bare form: each FOLDER built into FOLDER-map beside it, then its web
// map opened and, in a console window of its own, a key awaited whatever
// came of them. The status is the worst of the builds'.
int RunBare(const vmap::BareForm& bare, const char* program) {
  int status = 1;
  vmap::StartSignalThread();
  if (VIPS_INIT(program) != 0) {
    std::fprintf(stderr, "vantorel-map: libvips failed to start: %s\n", vips_error_buffer());
  } else {
    status = 0;
    for (const std::string& folder : bare.folders) {
      if (vmap::StopSignal() != 0) break;
      std::filesystem::path index;
      status = std::max(status, vmap::RunBareBuild(vmap::PathFromText(folder), index));
      if (!index.empty() && bare.open && !vmap::OpenInBrowser(index)) {
        std::fprintf(stderr, "vantorel-map: the browser did not open; open %s yourself\n",
                     vmap::PathText(index).c_str());
      }
    }
    vips_shutdown();
  }
  std::fflush(stdout);
  vmap::WaitForKeyIfOwnConsole();
  return status;
}

// The program opened with nothing to do in a console window of its own (a
// double-click in Explorer): what to drop on it, read before the window closes.
int ExplainTheDrop() {
  std::fprintf(stderr,
               "vantorel-map makes a web map of a capture. Drop a level folder (Vantorel\\<level>, such as "
               "Vantorel\\MP_Sim) on vantorel-map.exe: it is built into <level>-map beside it and opened in the "
               "browser. Several level folders dropped at once are built in turn. From a command prompt, "
               "vantorel-map --help tells the rest.\n");
  std::fflush(stderr);
  vmap::WaitForKeyIfOwnConsole();
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything else: how the program was started.
  const bool ownConsole = vmap::ConsoleIsOwn();
  CLI::App app{"vantorel-map: checks a Vantorel capture and builds its stitched maps, manifest and web map"};
  app.set_version_flag("--version", "vantorel-map " VANTOREL_VERSION);
  app.require_subcommand(1);
  app.footer(
      "Given only a folder, vantorel-map FOLDER [--no-open] builds it into FOLDER-map beside it (an earlier build\n"
      "there is replaced) and opens its index.html in the browser on Windows: what dropping a level folder\n"
      "on vantorel-map.exe does.");

  std::string checkFolder;
  CLI::App* check = app.add_subcommand("check", "Check a level folder (Vantorel/<level>) or one map folder");
  check->add_option("FOLDER", checkFolder, "level or map folder")->required();

  vmap::BuildOptions options;
  std::string input, output;
  CLI::App* build = app.add_subcommand("build", "Build stitched images, map.json and the web map into OUT");
  build->add_option("FOLDER", input, "level or map folder")->required();
  build->add_option("-o,--output", output, "output folder; must not exist")->required();
  build->add_flag("--force", options.force, "replace OUT if it exists");
  build->add_flag("--keep-alpha", options.keepAlpha, "keep the alpha the game left in its back buffer");
  build->add_flag("--tiff", options.tiff, "write a tiled TIFF for maps wider than 16384 px");
  build->add_flag("--big-png", options.bigPng, "write a PNG whatever the map's width");
  build->add_flag("-q,--quiet", options.quiet, "no progress on stderr");
  build->add_flag("--no-space-check", options.noSpaceCheck,
                  "build even when the estimate says the memory or disk free is not enough");
  build->add_flag("--trust-run-file", options.trustRunFile,
                  "place a map whose run.txt and info.txt disagree by run.txt's exact values");
  build->add_flag("--trust-info", options.trustInfo, "place a map whose run.txt and info.txt disagree by info.txt");
  std::string markers;
  build->add_option("--markers", markers, "JSON array of {x, z, label} or CSV (x,z,label) of labelled points")
      ->check(Existing(false));
  std::string tileFormat = vmap::TileFormatName(options.tileFormat);
  build->add_option("--tile-format", tileFormat, "web tiles as jpeg, webp or png (stitched images stay PNG)")
      ->check(CLI::IsMember({"jpeg", "webp", "png"}))
      ->capture_default_str();
  CLI::Option* quality = build->add_option("--tile-quality", options.tileQuality, "jpeg or webp tile quality, 1 to 100")
                             ->check(CLI::Range(1, 100))
                             ->capture_default_str();

  vmap::ViewOptions viewOptions;
  std::string viewOut, viewOutput, viewSize = "1280x800";
  CLI::App* view =
      app.add_subcommand("view", "Draw the view a web map link shows from OUT's stitched images, as a PNG");
  view->add_option("OUT", viewOut, "a folder vantorel-map build wrote")->required()->check(Existing(true));
  view->add_option("HASH", viewOptions.hash, "the link's part from '#': '#map=map1&x=-450&z=120&zoom=1'")->required();
  view->add_option("--size", viewSize, "WIDTHxHEIGHT in pixels, each 1 to 16384")->capture_default_str();
  view->add_option("-o,--output", viewOutput, "the PNG to write")->required();
  view->add_flag("--grid", viewOptions.grid,
                 "draw the cell grid, the cells' names and the capture's outline, as the page's grid");
  view->add_flag("--markers", viewOptions.markers, "draw map.json's markers with their labels as the page draws them");

  // UTF-8 on every system (on Windows the narrow argv would be in the ANSI
  // code page); CLI11 takes them as argv.
  const std::vector<std::string> arguments = vmap::CommandLineArguments(argc, argv);
  const std::vector<std::string> afterProgram(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
  if (const std::optional<vmap::BareForm> bare = vmap::ReadBareForm(afterProgram, vmap::WindowsNames())) {
    return RunBare(*bare, argv[0]);
  }
  if (afterProgram.empty() && ownConsole) return ExplainTheDrop();
  std::vector<const char*> argumentPointers;
  for (const std::string& argument : arguments) argumentPointers.push_back(argument.c_str());
  try {
    app.parse(static_cast<int>(argumentPointers.size()), argumentPointers.data());
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    // Opened from Explorer with something else than folders, the help or
    // the error would close with its window unread.
    std::fflush(stdout);
    vmap::WaitForKeyIfOwnConsole();
    return status == 0 ? 0 : 2;
  }

  options.tileFormat = *vmap::TileFormatFromName(tileFormat);
  if (quality->count() > 0 && options.tileFormat == vmap::TileFormat::kPng) {
    std::fprintf(stderr, "vantorel-map: --tile-quality applies to jpeg and webp tiles; png tiles are lossless\n");
    return 2;
  }

  if (check->parsed()) {
    std::vector<std::string> lines;
    const int status = vmap::RunCheck(vmap::PathFromText(checkFolder), lines);
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    return status;
  }

  if (view->parsed()) {
    int width = 0, height = 0;
    char end = 0;
    if (std::sscanf(viewSize.c_str(), "%dx%d%c", &width, &height, &end) != 2 || width < 1 || height < 1 ||
        width > 16384 || height > 16384) {
      std::fprintf(stderr, "vantorel-map: view: --size is WIDTHxHEIGHT, each 1 to 16384: %s\n", viewSize.c_str());
      return 2;
    }
    if (VIPS_INIT(argv[0]) != 0) {
      std::fprintf(stderr, "vantorel-map: libvips failed to start: %s\n", vips_error_buffer());
      return 1;
    }
    viewOptions.out = vmap::PathFromText(viewOut);
    viewOptions.output = vmap::PathFromText(viewOutput);
    viewOptions.width = width;
    viewOptions.height = height;
    const int status = vmap::RunView(viewOptions);
    vips_shutdown();
    return status;
  }

  // Before libvips starts its threads, so none of them takes the signals.
  vmap::StartSignalThread();
  if (VIPS_INIT(argv[0]) != 0) {
    std::fprintf(stderr, "vantorel-map: libvips failed to start: %s\n", vips_error_buffer());
    return 1;
  }
  options.input = vmap::PathFromText(input);
  options.output = vmap::PathFromText(output);
  options.markers = vmap::PathFromText(markers);
  const int status = vmap::RunBuild(options);
  vips_shutdown();
  return status;
}
