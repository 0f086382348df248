#pragma once
// Saving an image as a TGA file.
#include <string>

#include "texture/image.h"
#include "texture/texture_result.h"

// Encodes the image and writes it to the path, replacing any file of that
// name, through the library's one durable write (capture/durable_file): a
// temporary file beside it, flushed to the disk and renamed into place once
// complete, so a failed save leaves neither a partial file nor the temporary
// one behind, and an existing file of the name stays as it was.
// kTextureNotSupported for an image the TGA writer does not take (nothing is
// created), else the failed step's Windows error as an HRESULT.
TextureResult SaveToTgaFile(const ImageView& image, const std::string& path);
