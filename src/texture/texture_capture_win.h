#pragma once
// Reading a GPU texture back into memory.
#include <d3d11.h>

#include "base/result.h"
#include "texture/com_ref_win.h"
#include "texture/image.h"

// Array slice 0, mip level 0 of a 2-D texture, in the texture's own format,
// copied into a CPU-readable texture that stays mapped while this object
// lives: the pixels are read where the copy put them, with no second copy
// in memory. A multisampled texture is resolved to one sample first. Must
// be used and destroyed on the thread that owns the context.
class TextureReadback {
 public:
  TextureReadback() = default;
  ~TextureReadback() { Release(); }
  TextureReadback(const TextureReadback&) = delete;
  TextureReadback& operator=(const TextureReadback&) = delete;

  Result Capture(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* source);
  // Valid after a successful Capture, until this object goes.
  const ImageView& View() const { return m_view; }
  void Release();

 private:
  ID3D11DeviceContext* m_context = nullptr;  // the caller's; not counted
  ComRef<ID3D11Texture2D> m_staging;
  bool m_mapped = false;
  ImageView m_view{};
};
