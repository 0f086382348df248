#include "generation/tile_save_win.h"

#include <cstdio>

#include "base/log.h"
#include "generation/write_failure.h"
#include "texture/tga_file_win.h"

namespace {

// The path on the log's stream, uncoloured, as the console shows it.
void PrintPath(const std::string& path) {
  std::FILE* stream = g_logSink.stream != nullptr ? g_logSink.stream : stdout;
  std::fputs(path.c_str(), stream);
  std::fputs("\n", stream);
  std::fflush(stream);
}

}  // namespace

TextureResult SaveTile(const ImageView& image, const std::string& path) {
  PrintPath(path);
  const TextureResult result = SaveToTgaFile(image, path);
  if (result != kTextureOk && !IsFatalWriteError(SystemErrorOf(result))) {
    LogError("Could not save to file. Result 0x%X", static_cast<unsigned>(result));
  }
  return result;
}
