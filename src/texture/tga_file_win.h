#pragma once
// Saving an image as a TGA file.
#include "texture/image.h"
#include "texture/texture_result.h"

// Encodes the image and writes it to the path, replacing any file of that
// name. The bytes go to a temporary file beside it, which is flushed to the
// disk and renamed into place once complete, so a failed save leaves neither
// a partial file nor the temporary one behind, and an existing file of the
// name stays as it was. kTextureNotSupported for an image the TGA writer does not take
// (nothing is created), else a Windows error as an HRESULT, with the
// thread's last error left as the failed call set it.
TextureResult SaveToTgaFile(const ImageView& image, const wchar_t* path);
