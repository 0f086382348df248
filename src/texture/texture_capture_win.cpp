/*
 * Copies a GPU texture into a CPU-readable staging texture and keeps it mapped so its pixels can
 * be read in place. Capture releases any earlier capture, builds the staging copy, resolves
 * multisampled sources through an intermediate texture, then maps the copy. It records the mapping
 * in m_view. Release, which the destructor also calls, unmaps before dropping the staging
 * reference. The context pointer is kept so that Unmap runs on the same context that mapped.
 */
#include "texture/texture_capture_win.h"

#include <string>

#include "texture/dxgi_format.h"
#include "texture/gpu_result.h"

Result TextureReadback::Capture(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* source) {
  // Releasing first unmaps and drops any earlier capture, so a failure below leaves the object
  // empty rather than holding old pixels.
  Release();
  if (device == nullptr || context == nullptr || source == nullptr) {
    return GpuFailure(static_cast<std::uint32_t>(E_POINTER), "reading the texture back");
  }
  D3D11_TEXTURE2D_DESC description;
  source->GetDesc(&description);
  // Refusing unsized formats here means m_view never carries a format that CropImage would reject.
  if (BitsPerPixel(description.Format) == 0) {
    return Result::Failure(CodeKind::kHresult, kTextureNotSupported, "reading the texture back",
                           "its format " + std::to_string(description.Format) + " has no known size per pixel");
  }

  // The readable copy: one sample, one slice, one level, CPU-readable.
  D3D11_TEXTURE2D_DESC stagingDescription = description;
  stagingDescription.MipLevels = 1;
  stagingDescription.ArraySize = 1;
  stagingDescription.SampleDesc = {1, 0};
  stagingDescription.Usage = D3D11_USAGE_STAGING;
  stagingDescription.BindFlags = 0;
  stagingDescription.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  stagingDescription.MiscFlags = 0;
  HRESULT result = device->CreateTexture2D(&stagingDescription, nullptr, m_staging.Out());
  if (FAILED(result)) return GpuFailure(static_cast<std::uint32_t>(result), "creating the staging texture");

  // The source is resolved into a single-sample texture of default usage first, and that texture
  // is copied to staging. The staging copy keeps every other property of the source description.
  if (description.SampleDesc.Count > 1) {
    D3D11_TEXTURE2D_DESC resolvedDescription = stagingDescription;
    resolvedDescription.Usage = D3D11_USAGE_DEFAULT;
    resolvedDescription.CPUAccessFlags = 0;
    ComRef<ID3D11Texture2D> resolved;
    result = device->CreateTexture2D(&resolvedDescription, nullptr, resolved.Out());
    if (FAILED(result)) {
      m_staging.Reset();
      return GpuFailure(static_cast<std::uint32_t>(result), "creating the texture to resolve into");
    }
    context->ResolveSubresource(resolved.Get(), 0, source, 0, description.Format);
    context->CopySubresourceRegion(m_staging.Get(), 0, 0, 0, 0, resolved.Get(), 0, nullptr);
  } else {
    // Subresource 0 is slice 0, level 0 whatever the texture holds.
    context->CopySubresourceRegion(m_staging.Get(), 0, 0, 0, 0, source, 0, nullptr);
  }

  D3D11_MAPPED_SUBRESOURCE mapped;
  // A read Map without flags waits until the copies above have finished on the GPU.
  result = context->Map(m_staging.Get(), 0, D3D11_MAP_READ, 0, &mapped);
  if (FAILED(result)) {
    m_staging.Reset();
    return GpuFailure(static_cast<std::uint32_t>(result), "mapping the staging texture");
  }
  // The context is stored only after a successful Map, so Release calls Unmap only when a mapping
  // exists.
  m_context = context;
  m_mapped = true;
  // The view's rowPitch is the driver's RowPitch, which can be larger than width times bytes per
  // pixel.
  m_view = {static_cast<std::uint32_t>(description.Format), description.Width, description.Height, mapped.RowPitch,
            static_cast<const std::uint8_t*>(mapped.pData)};
  return {};
}

void TextureReadback::Release() {
  // Unmap must come before the staging reference is dropped, since it needs the texture.
  if (m_mapped) m_context->Unmap(m_staging.Get(), 0);
  m_mapped = false;
  m_context = nullptr;
  m_staging.Reset();
  m_view = {};
}
