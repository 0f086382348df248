#include "generation/tile_save_win.h"

#include <cstdio>

#include "base/error_words.h"
#include "base/log.h"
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

Result SaveTile(const ImageView& image, const std::string& path) {
  PrintPath(path);
  const Result result = SaveToTgaFile(image, path);
  // A failure that stops the run is the run's to tell, once.
  if (!result.Ok() && !IsFatalWriteError(SystemErrorOf(result))) {
    LogError("Could not save to file. %s", result.Text().c_str());
  }
  return result;
}
