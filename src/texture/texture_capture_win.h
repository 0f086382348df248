#pragma once
// Reading a GPU texture back into memory.
#include <d3d11.h>

#include "texture/image.h"
#include "texture/texture_result.h"

// Copies array slice 0, mip level 0 of a 2-D texture into the image, in the
// texture's own format. A multisampled texture is resolved to one sample
// first. Must run on the thread that owns the context.
TextureResult CaptureTexture(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* source,
                             ImageBuffer* image);
