/*
 * Keeps one staging texture and one event query. Prepare makes them for a device, size and format;
 * the caller copies into Texture(); EndCopy ends the query and flushes; CopyDone polls the query;
 * and Map/Unmap read the texture.
 */
#include "readback/staging_slot_win.h"

#include "texture/gpu_result.h"

Result StagingSlot::Prepare(ID3D11Device* device, UINT width, UINT height, DXGI_FORMAT format) {
  // Everything is reused as is when device, size and format all match, so a steady frame size
  // creates nothing per Present.
  if (m_staging && m_device == device && m_width == width && m_height == height && m_format == format) return {};
  Release();
  D3D11_TEXTURE2D_DESC description{};
  description.Width = width;
  description.Height = height;
  description.MipLevels = 1;
  description.ArraySize = 1;
  description.Format = format;
  description.SampleDesc = {1, 0};
  description.Usage = D3D11_USAGE_STAGING;
  description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  HRESULT result = device->CreateTexture2D(&description, nullptr, m_staging.Out());
  if (FAILED(result)) return GpuFailure(static_cast<std::uint32_t>(result), "creating the staging texture");
  // An event query reports done once the GPU has passed every command issued before its End.
  D3D11_QUERY_DESC query{D3D11_QUERY_EVENT, 0};
  result = device->CreateQuery(&query, m_copied.Out());
  if (FAILED(result)) {
    // The texture is dropped as well, so a texture never stays without its query, and the next
    // Prepare starts over.
    m_staging.Reset();
    return GpuFailure(static_cast<std::uint32_t>(result), "creating the copy's query");
  }
  m_device = device;
  m_width = width;
  m_height = height;
  m_format = format;
  return {};
}

void StagingSlot::EndCopy(ID3D11DeviceContext* context) {
  context->End(m_copied.Get());
  // Flush submits the copy now; CopyDone never flushes, so without this the query could stay
  // pending.
  context->Flush();
}

bool StagingSlot::CopyDone(ID3D11DeviceContext* context) const {
  BOOL done = FALSE;
  const HRESULT result = context->GetData(m_copied.Get(), &done, sizeof done, D3D11_ASYNC_GETDATA_DONOTFLUSH);
  // A failed query (a lost device) is let through, for Map to report.
  if (FAILED(result)) return true;
  // S_FALSE means the query is still pending, so it counts as not done.
  return result == S_OK && done != FALSE;
}

Result StagingSlot::Map(ID3D11DeviceContext* context, ImageView* view) const {
  D3D11_MAPPED_SUBRESOURCE mapped;
  const HRESULT result = context->Map(m_staging.Get(), 0, D3D11_MAP_READ, 0, &mapped);
  if (FAILED(result)) return GpuFailure(static_cast<std::uint32_t>(result), "mapping the staging texture");
  *view = {static_cast<std::uint32_t>(m_format), m_width, m_height, mapped.RowPitch,
           static_cast<const std::uint8_t*>(mapped.pData)};
  return {};
}

void StagingSlot::Release() {
  m_staging.Reset();
  m_copied.Reset();
  m_device = nullptr;
}
