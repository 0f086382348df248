#include "texture/tga_file_win.h"

#include "capture_files/durable_file.h"
#include "texture/tga_encoder.h"

namespace {

Result WriteToFile(void* context, const std::uint8_t* bytes, std::size_t size) {
  FileBytes& file = *static_cast<FileBytes*>(context);
  file.Write(bytes, size);
  return file.Outcome();
}

}  // namespace

Result SaveToTgaFile(const ImageView& image, const std::string& path) {
  TgaEncoder encoder;
  const Result begun = encoder.Begin(image);
  if (!begun.Ok()) return begun;
  // The encoder's own failure (not a write's), kept as the encoder gave it.
  Result encoderFailure;
  const Result written = WriteFileDurably(path, [&image, &encoderFailure](FileBytes& bytes) {
    const Result encoded = WriteTga(image, {&WriteToFile, &bytes});
    if (encoded.Ok() || !bytes.Outcome().Ok()) return;
    encoderFailure = encoded;
    bytes.Fail(encoded);
  });
  // A write's failure keeps its system error: the run tells the ones that
  // stop it apart by SystemErrorOf, whichever kind of code a tile's carries.
  if (!encoderFailure.Ok()) return encoderFailure;
  return written;
}
