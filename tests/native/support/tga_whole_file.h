#pragma once
// A whole TGA file encoded into one buffer: the reference the strip-by-strip
// writer is compared with in tests and benchmarks.
#include <cstddef>
#include <cstdint>

#include "texture/tga_encoder.h"

// The whole file into a buffer of at least the encoder's FileSize() bytes.
inline Result EncodeTga(const ImageView& image, std::uint8_t* out, std::size_t outSize) {
  TgaEncoder encoder;
  const Result begun = encoder.Begin(image);
  if (!begun.Ok()) return begun;
  if (outSize < encoder.FileSize()) {
    return Result::Failure(CodeKind::kHresult, kTextureInvalidArgument, "encoding the TGA file",
                           "the buffer is too small");
  }
  encoder.WriteHeader(out);
  encoder.WriteRows(0, image.height, out + sizeof(TgaHeader));
  return {};
}
