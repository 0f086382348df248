#include "texture/texture_capture_win.h"

#include <cstring>

#include "texture/com_ref_win.h"
#include "texture/dxgi_format.h"

TextureResult CaptureTexture(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* source,
                             ImageBuffer* image) {
  if (device == nullptr || context == nullptr || source == nullptr || image == nullptr) return E_POINTER;
  D3D11_TEXTURE2D_DESC description;
  source->GetDesc(&description);
  const std::uint32_t bytesPerPixel = BitsPerPixel(description.Format) / 8;
  if (bytesPerPixel == 0) return kTextureNotSupported;

  // The readable copy: one sample, one slice, one level, CPU-readable.
  D3D11_TEXTURE2D_DESC stagingDescription = description;
  stagingDescription.MipLevels = 1;
  stagingDescription.ArraySize = 1;
  stagingDescription.SampleDesc = {1, 0};
  stagingDescription.Usage = D3D11_USAGE_STAGING;
  stagingDescription.BindFlags = 0;
  stagingDescription.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  stagingDescription.MiscFlags = 0;
  ComRef<ID3D11Texture2D> staging;
  HRESULT result = device->CreateTexture2D(&stagingDescription, nullptr, staging.Out());
  if (FAILED(result)) return static_cast<TextureResult>(result);

  if (description.SampleDesc.Count > 1) {
    D3D11_TEXTURE2D_DESC resolvedDescription = stagingDescription;
    resolvedDescription.Usage = D3D11_USAGE_DEFAULT;
    resolvedDescription.CPUAccessFlags = 0;
    ComRef<ID3D11Texture2D> resolved;
    result = device->CreateTexture2D(&resolvedDescription, nullptr, resolved.Out());
    if (FAILED(result)) return static_cast<TextureResult>(result);
    context->ResolveSubresource(resolved.Get(), 0, source, 0, description.Format);
    context->CopySubresourceRegion(staging.Get(), 0, 0, 0, 0, resolved.Get(), 0, nullptr);
  } else {
    // Subresource 0 is slice 0, level 0 whatever the texture holds.
    context->CopySubresourceRegion(staging.Get(), 0, 0, 0, 0, source, 0, nullptr);
  }

  D3D11_MAPPED_SUBRESOURCE mapped;
  result = context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped);
  if (FAILED(result)) return static_cast<TextureResult>(result);
  const TextureResult allocated = image->Allocate(description.Format, description.Width, description.Height);
  if (allocated == kTextureOk) {
    const std::size_t rowBytes = std::size_t{description.Width} * bytesPerPixel;
    const auto* from = static_cast<const std::uint8_t*>(mapped.pData);
    for (std::uint32_t row = 0; row < description.Height; ++row) {
      std::memcpy(image->Pixels() + row * image->RowPitch(), from + std::size_t{row} * mapped.RowPitch, rowBytes);
    }
  }
  context->Unmap(staging.Get(), 0);
  return allocated;
}
