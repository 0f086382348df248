/*
 * Writes a test image as a TGA tile through the library's encoder, with WriteToFile streaming the
 * encoded bytes to a POSIX descriptor. The image is widened to opaque RGBA and encoded into a
 * sibling file ending in kPartialSuffix. That file is renamed over the target only once the write
 * and the close have both succeeded, so the target path never holds a cut-short tile.
 */
#include "library_tile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "capture_files/capture_files.h"
#include "texture/dxgi_format.h"
#include "texture/tga_encoder.h"

namespace checker {
namespace {

struct OpenFile {
  int descriptor;
  int error;  // errno of the write that failed
};

::Result WriteToFile(void* context, const std::uint8_t* bytes, std::size_t size) {
  OpenFile& file = *static_cast<OpenFile*>(context);
  while (size > 0) {
    const ssize_t written = ::write(file.descriptor, bytes, size);
    // An interrupted write is retried with the same bytes.
    if (written < 0 && errno == EINTR) continue;
    // A write returning 0 would loop forever, so it is reported as ENOSPC and the caller still
    // gets an errno.
    if (written <= 0) {
      file.error = written < 0 ? errno : ENOSPC;
      return ::Result::Failure(CodeKind::kHresult, kTextureInvalidArgument, "writing the tile",
                               std::strerror(file.error));
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return {};
}

}  // namespace

bool WriteLibraryTile(const std::string& path, const Image& image, std::string& error) {
  // Assumes image.rgb holds width*height*3 bytes. Each RGB triple becomes four bytes with alpha
  // 255.
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(image.width) * image.height * 4);
  for (std::size_t from = 0, to = 0; to < frame.size(); from += 3, to += 4) {
    frame[to] = image.rgb[from];
    frame[to + 1] = image.rgb[from + 1];
    frame[to + 2] = image.rgb[from + 2];
    frame[to + 3] = 255;
  }
  const ImageView view{dxgi::kR8G8B8A8Unorm, static_cast<std::uint32_t>(image.width),
                       static_cast<std::uint32_t>(image.height), static_cast<std::size_t>(image.width) * 4,
                       frame.data()};
  const std::string partial = path + kPartialSuffix;
  // O_TRUNC makes a partial file left by an earlier run start empty.
  OpenFile file{::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666), 0};
  if (file.descriptor < 0) {
    error = "cannot create " + partial + ": " + std::strerror(errno);
    return false;
  }
  // The library also flushes before the rename, against a power cut; a
  // test's files need not outlive one, and a flush per tile would slow the
  // machine's other work.
  std::string cause;
  const ::Result written = WriteTga(view, {&WriteToFile, &file});
  // The errno saved by WriteToFile is the clearer cause. The encoder's own text is used only when
  // no write failed.
  if (!written.Ok()) cause = file.error != 0 ? std::strerror(file.error) : "the encoder says " + written.Text();
  // The close runs on every path so the descriptor is not leaked, but its error counts only if
  // nothing failed earlier.
  if (::close(file.descriptor) != 0 && cause.empty()) cause = std::strerror(errno);
  // The rename runs only after a clean write and close.
  if (cause.empty() && std::rename(partial.c_str(), path.c_str()) != 0) cause = std::strerror(errno);
  if (!cause.empty()) {
    error = "cannot write " + path + ": " + cause;
    // The partial file is removed on any failure, including a failed rename.
    std::remove(partial.c_str());
    return false;
  }
  return true;
}

}  // namespace checker
