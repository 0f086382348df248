/*
 * Snapshots the Direct3D 11 context's pipeline bindings and puts them back. Capture first drops
 * any earlier snapshot, then reads the input assembler, six shader stages, rasterizer, output
 * merger, stream output and predication; each D3D11 Get call adds a reference to every object it
 * returns, so the record holds one reference per non-null slot. Restore binds everything again and
 * then releases those references, leaving the context's own bindings in place. The six stages
 * share the GetStage and SetStage templates, which take the stage's context methods as
 * member-function pointers.
 */
#include "overlay/pipeline_state_win.h"

namespace Dx11Handler {

namespace {

template <class T>
void ReleaseAndForget(T*& object) {
  // Because the pointer is nulled after its single Release, reaching the same slot again does
  // nothing, so ReleaseAll is harmless after Restore or on a fresh record.
  if (object != nullptr) {
    object->Release();
    object = nullptr;
  }
}

template <class T, unsigned N>
void ReleaseEach(T* (&objects)[N]) {
  // N is deduced from the array type, so every slot of the member array is visited, whatever count
  // the context reported.
  for (T*& object : objects) ReleaseAndForget(object);
}

constexpr UINT kBuffers = D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT;
constexpr UINT kViews = D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT;
constexpr UINT kSamplers = D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT;
constexpr UINT kUavs = D3D11_PS_CS_UAV_REGISTER_COUNT;
constexpr UINT kTargets = D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT;

// The stage's shader of its own type, taken and given as the common base.
template <class Shader>
void GetStage(ID3D11DeviceContext* context, StageBindings& stage,
              void (STDMETHODCALLTYPE ID3D11DeviceContext::*getShader)(Shader**, ID3D11ClassInstance**, UINT*),
              void (STDMETHODCALLTYPE ID3D11DeviceContext::*getBuffers)(UINT, UINT, ID3D11Buffer**),
              void (STDMETHODCALLTYPE ID3D11DeviceContext::*getViews)(UINT, UINT, ID3D11ShaderResourceView**),
              void (STDMETHODCALLTYPE ID3D11DeviceContext::*getSamplers)(UINT, UINT, ID3D11SamplerState**)) {
  Shader* shader = nullptr;
  // The count is in and out: the array's capacity goes in, and the number of class instances bound
  // comes back, so it must be reset before every read.
  stage.instanceCount = D3D11_SHADER_MAX_INTERFACES;
  (context->*getShader)(&shader, stage.instances, &stage.instanceCount);
  // The shader is kept as the common base pointer; SetStage casts it back with the same Shader
  // type that the matching getter used, so each stage gets back its own type.
  stage.shader = shader;
  (context->*getBuffers)(0, kBuffers, stage.constantBuffers);
  (context->*getViews)(0, kViews, stage.views);
  (context->*getSamplers)(0, kSamplers, stage.samplers);
}

template <class Shader>
void SetStage(ID3D11DeviceContext* context, StageBindings& stage,
              void (STDMETHODCALLTYPE ID3D11DeviceContext::*setShader)(Shader*, ID3D11ClassInstance* const*, UINT),
              void (STDMETHODCALLTYPE ID3D11DeviceContext::*setBuffers)(UINT, UINT, ID3D11Buffer* const*),
              void (STDMETHODCALLTYPE ID3D11DeviceContext::*setViews)(UINT, UINT, ID3D11ShaderResourceView* const*),
              void (STDMETHODCALLTYPE ID3D11DeviceContext::*setSamplers)(UINT, UINT, ID3D11SamplerState* const*)) {
  (context->*setShader)(static_cast<Shader*>(stage.shader), stage.instances, stage.instanceCount);
  (context->*setBuffers)(0, kBuffers, stage.constantBuffers);
  (context->*setViews)(0, kViews, stage.views);
  (context->*setSamplers)(0, kSamplers, stage.samplers);
}

void ReleaseStage(StageBindings& stage) {
  ReleaseAndForget(stage.shader);
  // Only the instances the getter reported are released, capped at the array size in case the
  // count is out of range.
  for (UINT i = 0; i < stage.instanceCount && i < D3D11_SHADER_MAX_INTERFACES; ++i) {
    ReleaseAndForget(stage.instances[i]);
  }
  stage.instanceCount = 0;
  ReleaseEach(stage.constantBuffers);
  ReleaseEach(stage.views);
  ReleaseEach(stage.samplers);
}

}  // namespace

void PipelineState::Capture(ID3D11DeviceContext* c) {
  // Releasing first keeps a second Capture without a Restore in between from piling up references.
  ReleaseAll();
  c->IAGetInputLayout(&m_inputLayout);
  c->IAGetPrimitiveTopology(&m_topology);
  c->IAGetVertexBuffers(0, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT, m_vertexBuffers, m_strides, m_offsets);
  c->IAGetIndexBuffer(&m_indexBuffer, &m_indexFormat, &m_indexOffset);

  using C = ID3D11DeviceContext;
  GetStage(c, m_stages[kVertexStage], &C::VSGetShader, &C::VSGetConstantBuffers, &C::VSGetShaderResources,
           &C::VSGetSamplers);
  GetStage(c, m_stages[kHullStage], &C::HSGetShader, &C::HSGetConstantBuffers, &C::HSGetShaderResources,
           &C::HSGetSamplers);
  GetStage(c, m_stages[kDomainStage], &C::DSGetShader, &C::DSGetConstantBuffers, &C::DSGetShaderResources,
           &C::DSGetSamplers);
  GetStage(c, m_stages[kGeometryStage], &C::GSGetShader, &C::GSGetConstantBuffers, &C::GSGetShaderResources,
           &C::GSGetSamplers);
  GetStage(c, m_stages[kPixelStage], &C::PSGetShader, &C::PSGetConstantBuffers, &C::PSGetShaderResources,
           &C::PSGetSamplers);
  GetStage(c, m_stages[kComputeStage], &C::CSGetShader, &C::CSGetConstantBuffers, &C::CSGetShaderResources,
           &C::CSGetSamplers);
  c->CSGetUnorderedAccessViews(0, kUavs, m_computeUavs);

  c->RSGetState(&m_rasterizer);
  // Asked for the number bound first, so exactly that many are put back.
  m_viewportCount = 0;
  // With a null array, the call reports only how many viewports are bound. With that count clamped
  // to the array size, the second call fills exactly those, and Restore sets that many; for
  // example, 1 bound gives 1 back and leaves the other slots unbound.
  c->RSGetViewports(&m_viewportCount, nullptr);
  if (m_viewportCount > D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE) {
    m_viewportCount = D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE;
  }
  c->RSGetViewports(&m_viewportCount, m_viewports);
  m_scissorCount = 0;
  c->RSGetScissorRects(&m_scissorCount, nullptr);
  if (m_scissorCount > D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE) {
    m_scissorCount = D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE;
  }
  c->RSGetScissorRects(&m_scissorCount, m_scissors);

  // UAVs are read from slot 0 across every slot, so m_uavs[i] is slot i; Restore relies on that
  // indexing.
  c->OMGetRenderTargetsAndUnorderedAccessViews(kTargets, m_targets, &m_depthView, 0, kUavs, m_uavs);
  c->OMGetBlendState(&m_blend, m_blendFactor, &m_sampleMask);
  c->OMGetDepthStencilState(&m_depthState, &m_stencilReference);

  c->SOGetTargets(D3D11_SO_BUFFER_SLOT_COUNT, m_streamTargets);
  c->GetPredication(&m_predicate, &m_predicateValue);
}

void PipelineState::Restore(ID3D11DeviceContext* c) {
  c->IASetInputLayout(m_inputLayout);
  c->IASetPrimitiveTopology(m_topology);
  c->IASetVertexBuffers(0, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT, m_vertexBuffers, m_strides, m_offsets);
  c->IASetIndexBuffer(m_indexBuffer, m_indexFormat, m_indexOffset);

  using C = ID3D11DeviceContext;
  SetStage(c, m_stages[kVertexStage], &C::VSSetShader, &C::VSSetConstantBuffers, &C::VSSetShaderResources,
           &C::VSSetSamplers);
  SetStage(c, m_stages[kHullStage], &C::HSSetShader, &C::HSSetConstantBuffers, &C::HSSetShaderResources,
           &C::HSSetSamplers);
  SetStage(c, m_stages[kDomainStage], &C::DSSetShader, &C::DSSetConstantBuffers, &C::DSSetShaderResources,
           &C::DSSetSamplers);
  SetStage(c, m_stages[kGeometryStage], &C::GSSetShader, &C::GSSetConstantBuffers, &C::GSSetShaderResources,
           &C::GSSetSamplers);
  SetStage(c, m_stages[kPixelStage], &C::PSSetShader, &C::PSSetConstantBuffers, &C::PSSetShaderResources,
           &C::PSSetSamplers);
  SetStage(c, m_stages[kComputeStage], &C::CSSetShader, &C::CSSetConstantBuffers, &C::CSSetShaderResources,
           &C::CSSetSamplers);
  // -1 keeps each UAV's hidden counter as it is.
  UINT keepCounters[kUavs];
  // Each entry is the initial count for one UAV; -1 tells the runtime to leave that view's
  // append/consume counter untouched.
  for (UINT& counter : keepCounters) counter = static_cast<UINT>(-1);
  c->CSSetUnorderedAccessViews(0, kUavs, m_computeUavs, keepCounters);

  c->RSSetState(m_rasterizer);
  c->RSSetViewports(m_viewportCount, m_viewports);
  c->RSSetScissorRects(m_scissorCount, m_scissors);

  // UAV slots start after the last render target bound.
  UINT targetCount = kTargets;
  while (targetCount > 0 && m_targets[targetCount - 1] == nullptr) --targetCount;
  // Render targets and output-merger UAVs share slots. For example, if targets 0 and 1 were bound
  // and the rest were null, targetCount is 2, and the UAVs are set from slot 2 using m_uavs + 2
  // for kUavs - 2 slots, so each view returns to the slot it was read from.
  c->OMSetRenderTargetsAndUnorderedAccessViews(targetCount, m_targets, m_depthView, targetCount, kUavs - targetCount,
                                               m_uavs + targetCount, keepCounters);
  c->OMSetBlendState(m_blend, m_blendFactor, m_sampleMask);
  c->OMSetDepthStencilState(m_depthState, m_stencilReference);

  // The game's stream-output offsets cannot be read back; -1 appends where
  // each buffer's filled size left off.
  UINT appendOffsets[D3D11_SO_BUFFER_SLOT_COUNT];
  for (UINT& offset : appendOffsets) offset = static_cast<UINT>(-1);
  c->SOSetTargets(D3D11_SO_BUFFER_SLOT_COUNT, m_streamTargets, appendOffsets);
  c->SetPredication(m_predicate, m_predicateValue);
  // The context now holds its own references to everything rebound, so the snapshot's references
  // are dropped, and the record is empty until the next Capture.
  ReleaseAll();
}

void PipelineState::ReleaseAll() {
  ReleaseAndForget(m_inputLayout);
  ReleaseEach(m_vertexBuffers);
  ReleaseAndForget(m_indexBuffer);
  // Each stage releases its shader, class instances, constant buffers, views and samplers through
  // ReleaseStage, which also zeroes its instance count.
  for (StageBindings& stage : m_stages) ReleaseStage(stage);
  ReleaseEach(m_computeUavs);
  ReleaseAndForget(m_rasterizer);
  ReleaseEach(m_targets);
  ReleaseAndForget(m_depthView);
  ReleaseEach(m_uavs);
  ReleaseAndForget(m_blend);
  ReleaseAndForget(m_depthState);
  ReleaseEach(m_streamTargets);
  ReleaseAndForget(m_predicate);
}

}  // namespace Dx11Handler
