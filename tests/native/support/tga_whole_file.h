#pragma once
// A whole TGA file encoded into one buffer: the reference the strip-by-strip
// writer is compared with in tests and benchmarks.
#include <cstddef>
#include <cstdint>

#include "texture/tga_encoder.h"

// The whole file into a buffer of at least the encoder's FileSize() bytes.
inline TextureResult EncodeTga(const ImageView& image, std::uint8_t* out, std::size_t outSize) {
  TgaEncoder encoder;
  const TextureResult begun = encoder.Begin(image);
  if (begun != kTextureOk) return begun;
  if (outSize < encoder.FileSize()) return kTextureInvalidArgument;
  encoder.WriteHeader(out);
  encoder.WriteRows(0, image.height, out + sizeof(TgaHeader));
  return kTextureOk;
}
