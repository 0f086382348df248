#include "texture/tga_file_win.h"

#include <windows.h>

#include "capture_files/durable_file.h"
#include "texture/tga_encoder.h"

namespace {

struct TgaToFile {
  const ImageView* image;
  // The encoder's own failure (not a write's), as the encoder gave it.
  TextureResult encoderFailure = kTextureOk;
};

TextureResult WriteToFile(void* context, const std::uint8_t* bytes, std::size_t size) {
  FileBytes& file = *static_cast<FileBytes*>(context);
  if (file.Write(bytes, size)) return kTextureOk;
  return static_cast<TextureResult>(HRESULT_FROM_WIN32(file.Outcome().Code()));
}

void ProduceTga(TgaToFile& job, FileBytes& bytes) {
  const TextureResult result = WriteTga(*job.image, {&WriteToFile, &bytes});
  if (result != kTextureOk && bytes.Outcome().Ok()) {
    job.encoderFailure = result;
    bytes.Fail(Result::Failure(result, "encoding the tile", "the image could not be encoded"));
  }
}

}  // namespace

TextureResult SaveToTgaFile(const ImageView& image, const std::string& path) {
  TgaEncoder encoder;
  const TextureResult begun = encoder.Begin(image);
  if (begun != kTextureOk) return begun;
  TgaToFile job{&image};
  const Result written = WriteFileDurably(path, [&job](FileBytes& bytes) { ProduceTga(job, bytes); });
  if (written.Ok()) return kTextureOk;
  if (job.encoderFailure != kTextureOk) return job.encoderFailure;
  return static_cast<TextureResult>(HRESULT_FROM_WIN32(written.Code()));
}
