#pragma once
// Saving an image as a TGA file.
#include <string>

#include "base/result.h"
#include "texture/image.h"

// Encodes the image and writes it to the path, replacing any file of that
// name, through the library's one durable write (capture_files/durable_file):
// a temporary file beside it, flushed to the disk and renamed into place
// once complete, so a failed save leaves neither a partial file nor the
// temporary one behind, and an existing file of the name stays as it was.
// A failure is the encoder's own, an HRESULT (kTextureNotSupported for an
// image the TGA writer does not take, and then nothing is created), or the
// durable write's as it came, a system error.
Result SaveToTgaFile(const ImageView& image, const std::string& path);
