#pragma once
// A staging texture the GPU copies into and the CPU maps, with the event
// query that says when the copy is done, so a map never waits for the GPU.
// Both are made again when the device, size or format changes. Render
// thread only.
#include <d3d11.h>

#include "base/result.h"
#include "texture/com_ref_win.h"
#include "texture/image.h"

class StagingSlot {
 public:
  // The texture for a copy of width x height in this format, made when it
  // is not there yet or no longer fits.
  Result Prepare(ID3D11Device* device, UINT width, UINT height, DXGI_FORMAT format);
  ID3D11Texture2D* Texture() const { return m_staging.Get(); }
  // Ends the slot's query after the copies just issued, and lets the GPU
  // start on them, so the query is done by the time a later Present looks
  // without flushing.
  void EndCopy(ID3D11DeviceContext* context);
  // Never waits: asks the query without flushing.
  bool CopyDone(ID3D11DeviceContext* context) const;
  Result Map(ID3D11DeviceContext* context, ImageView* view) const;
  void Unmap(ID3D11DeviceContext* context) const { context->Unmap(m_staging.Get(), 0); }
  void Release();

 private:
  ComRef<ID3D11Texture2D> m_staging;
  ComRef<ID3D11Query> m_copied;
  ID3D11Device* m_device = nullptr;  // the one that made them; not counted
  UINT m_width = 0;
  UINT m_height = 0;
  DXGI_FORMAT m_format = DXGI_FORMAT_UNKNOWN;
};
