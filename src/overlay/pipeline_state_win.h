#pragma once
// The game's whole pipeline state on the immediate context, taken before the
// overlay draws and put back exactly afterwards: whatever the game left bound
// at Present (another render target, none, a geometry or tessellation stage,
// UAVs, stream output, other states) is its business, not the overlay's.
#include <d3d11.h>

namespace Dx11Handler {

// One shader stage's bindings.
struct StageBindings {
  ID3D11DeviceChild* shader = nullptr;
  ID3D11ClassInstance* instances[D3D11_SHADER_MAX_INTERFACES] = {};
  UINT instanceCount = 0;
  ID3D11Buffer* constantBuffers[D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT] = {};
  ID3D11ShaderResourceView* views[D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT] = {};
  ID3D11SamplerState* samplers[D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT] = {};
};

enum Stage { kVertexStage, kHullStage, kDomainStage, kGeometryStage, kPixelStage, kComputeStage, kStageCount };

class PipelineState {
 public:
  PipelineState() = default;
  PipelineState(const PipelineState&) = delete;
  PipelineState& operator=(const PipelineState&) = delete;
  ~PipelineState() { ReleaseAll(); }

  // Takes a reference to everything bound; a second Capture drops the first.
  void Capture(ID3D11DeviceContext* context);
  // Binds everything captured again and drops the references.
  void Restore(ID3D11DeviceContext* context);

 private:
  void ReleaseAll();

  // Input assembler.
  ID3D11InputLayout* m_inputLayout = nullptr;
  D3D11_PRIMITIVE_TOPOLOGY m_topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
  ID3D11Buffer* m_vertexBuffers[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
  UINT m_strides[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
  UINT m_offsets[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
  ID3D11Buffer* m_indexBuffer = nullptr;
  DXGI_FORMAT m_indexFormat = DXGI_FORMAT_UNKNOWN;
  UINT m_indexOffset = 0;
  // Shader stages, and the compute stage's UAVs.
  StageBindings m_stages[kStageCount];
  ID3D11UnorderedAccessView* m_computeUavs[D3D11_PS_CS_UAV_REGISTER_COUNT] = {};
  // Rasteriser.
  ID3D11RasterizerState* m_rasterizer = nullptr;
  UINT m_viewportCount = 0;
  D3D11_VIEWPORT m_viewports[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE] = {};
  UINT m_scissorCount = 0;
  D3D11_RECT m_scissors[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE] = {};
  // Output merger.
  ID3D11RenderTargetView* m_targets[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT] = {};
  ID3D11DepthStencilView* m_depthView = nullptr;
  ID3D11UnorderedAccessView* m_uavs[D3D11_PS_CS_UAV_REGISTER_COUNT] = {};
  ID3D11BlendState* m_blend = nullptr;
  FLOAT m_blendFactor[4] = {};
  UINT m_sampleMask = 0;
  ID3D11DepthStencilState* m_depthState = nullptr;
  UINT m_stencilReference = 0;
  // Stream output and predication.
  ID3D11Buffer* m_streamTargets[D3D11_SO_BUFFER_SLOT_COUNT] = {};
  ID3D11Predicate* m_predicate = nullptr;
  BOOL m_predicateValue = FALSE;
};

}  // namespace Dx11Handler
