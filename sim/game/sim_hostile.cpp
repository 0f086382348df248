/*
 * Builds a set of Direct3D 11 objects once, binds a chosen subset of them into the immediate
 * context according to flag bits, and reads the whole pipeline state back as named text entries.
 * Init makes the size-independent objects. Bind calls MakeSized to keep an offscreen target and a
 * depth-stencil texture matching the given size, then sets whatever each flag asks for and reports
 * whether every object it needed existed. ReleaseSized drops only that size-dependent pair, while
 * Release drops everything. ReadPipelineState queries every stage through the context's getters
 * and records objects by address, so two readings can be compared entry by entry.
 */
#include "sim_hostile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "sim_bytecode.h"
#include "sim_render.h"

namespace sim {
namespace {

// Drops one COM reference if one is held and nulls the pointer, so a second call, or a call on a
// member Init never filled, does nothing.
template <class T>
void ReleaseAndClear(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

// Creates a default-usage buffer with no initial data. Any failure gives nullptr instead of an
// HRESULT; callers test the member later, and Bind folds those tests into its result.
ID3D11Buffer* NewBuffer(ID3D11Device* device, unsigned size, unsigned bindFlags, unsigned miscFlags = 0,
                        unsigned stride = 0) {
  D3D11_BUFFER_DESC description = {};
  description.ByteWidth = size;
  description.Usage = D3D11_USAGE_DEFAULT;
  description.BindFlags = bindFlags;
  description.MiscFlags = miscFlags;
  description.StructureByteStride = stride;
  ID3D11Buffer* buffer = nullptr;
  if (FAILED(device->CreateBuffer(&description, nullptr, &buffer))) return nullptr;
  return buffer;
}

// Views the buffer as 32-bit unsigned elements: 16 elements of 4 bytes cover the 64-byte buffers
// Init passes in. A null buffer, meaning its creation failed, yields a null view.
ID3D11UnorderedAccessView* NewBufferUav(ID3D11Device* device, ID3D11Buffer* buffer) {
  if (buffer == nullptr) return nullptr;
  D3D11_UNORDERED_ACCESS_VIEW_DESC description = {};
  description.Format = DXGI_FORMAT_R32_UINT;
  description.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
  description.Buffer.NumElements = 16;
  ID3D11UnorderedAccessView* view = nullptr;
  if (FAILED(device->CreateUnorderedAccessView(buffer, &description, &view))) return nullptr;
  return view;
}

// frontCull selects a whole bundle: wireframe fill, front-face culling with counter-clockwise
// fronts, and depth clipping off. Without it the state is solid, with no culling and depth
// clipping on. scissor only toggles the scissor test. Each of the three states Init makes
// therefore differs from the default rasterizer, which culls back faces without scissoring.
ID3D11RasterizerState* NewRasterizer(ID3D11Device* device, bool scissor, bool frontCull) {
  D3D11_RASTERIZER_DESC description = {};
  description.FillMode = frontCull ? D3D11_FILL_WIREFRAME : D3D11_FILL_SOLID;
  description.CullMode = frontCull ? D3D11_CULL_FRONT : D3D11_CULL_NONE;
  description.FrontCounterClockwise = frontCull;
  description.DepthClipEnable = !frontCull;
  description.ScissorEnable = scissor;
  ID3D11RasterizerState* state = nullptr;
  if (FAILED(device->CreateRasterizerState(&description, &state))) return nullptr;
  return state;
}

// Compiled only for its input signature, so CreateInputLayout can check a single float4 POSITION
// element against it; Init releases the compiled code as soon as the layout exists.
const char* kLayoutShader = R"(
float4 main(float4 position : POSITION) : SV_POSITION { return position; }
)";

}  // namespace

// Each creation is attempted on its own: a failure leaves its member null and is at most logged.
// Init therefore always returns true, and missing objects show up only in Bind's result.
bool HostileState::Init(ID3D11Device* device) {
  m_device = device;
  // The geometry, hull and domain shaders come as prebuilt bytecode rather than being compiled
  // from text like the layout shader.
  const std::vector<std::uint8_t> geometry = GeometryShaderEmittingNothing();
  if (FAILED(device->CreateGeometryShader(geometry.data(), geometry.size(), nullptr, &m_geometryShader))) {
    std::fprintf(stderr, "sim: cannot create the geometry shader\n");
  }
  const std::vector<std::uint8_t> hull = HullShaderForTriangles();
  const std::vector<std::uint8_t> domain = DomainShaderForTriangles();
  // If the hull shader fails, short-circuiting skips the domain shader, and one message then
  // covers both.
  if (FAILED(device->CreateHullShader(hull.data(), hull.size(), nullptr, &m_hullShader)) ||
      FAILED(device->CreateDomainShader(domain.data(), domain.size(), nullptr, &m_domainShader))) {
    std::fprintf(stderr, "sim: cannot create the hull and domain shaders\n");
  }
  // Three rasterizer states, one for each combination of the scissor and States flags that Bind
  // can meet.
  m_scissorRasterizer = NewRasterizer(device, true, false);
  m_frontCullRasterizer = NewRasterizer(device, false, true);
  m_bothRasterizer = NewRasterizer(device, true, true);

  // A source factor of zero and a destination factor of one add nothing to the target, and a write
  // mask of 0 blocks every channel anyway. The result is a non-default blend state that leaves
  // render targets untouched.
  D3D11_BLEND_DESC blend = {};
  blend.RenderTarget[0].BlendEnable = TRUE;
  blend.RenderTarget[0].SrcBlend = D3D11_BLEND_ZERO;
  blend.RenderTarget[0].DestBlend = D3D11_BLEND_ONE;
  blend.RenderTarget[0].BlendOp = D3D11_BLEND_OP_ADD;
  blend.RenderTarget[0].SrcBlendAlpha = D3D11_BLEND_ZERO;
  blend.RenderTarget[0].DestBlendAlpha = D3D11_BLEND_ONE;
  blend.RenderTarget[0].BlendOpAlpha = D3D11_BLEND_OP_ADD;
  blend.RenderTarget[0].RenderTargetWriteMask = 0;
  device->CreateBlendState(&blend, &m_blendNothing);

  // The depth and stencil tests never pass and nothing is written, so every pixel is rejected and
  // the depth-stencil buffer never changes.
  D3D11_DEPTH_STENCIL_DESC depth = {};
  depth.DepthEnable = TRUE;
  depth.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
  depth.DepthFunc = D3D11_COMPARISON_NEVER;
  depth.StencilEnable = TRUE;
  depth.StencilReadMask = 0xFF;
  depth.StencilWriteMask = 0xFF;
  depth.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_NEVER};
  depth.BackFace = depth.FrontFace;
  device->CreateDepthStencilState(&depth, &m_depthNever);

  // Separate buffers back the output-merger UAV and the compute UAV, so each reads back as a
  // different address.
  m_uavBuffer = NewBuffer(device, 64, D3D11_BIND_UNORDERED_ACCESS);
  m_uav = NewBufferUav(device, m_uavBuffer);
  m_computeBuffer = NewBuffer(device, 64, D3D11_BIND_UNORDERED_ACCESS);
  m_computeUav = NewBufferUav(device, m_computeBuffer);
  m_streamOutput = NewBuffer(device, 4096, D3D11_BIND_STREAM_OUTPUT);
  m_constants = NewBuffer(device, 64, D3D11_BIND_CONSTANT_BUFFER);
  m_vertices = NewBuffer(device, 256, D3D11_BIND_VERTEX_BUFFER);
  m_indices = NewBuffer(device, 64, D3D11_BIND_INDEX_BUFFER);

  // The blob is released whether or not the layout was made. A null blob, meaning compilation
  // failed, leaves m_layout null.
  if (ID3DBlob* code = CompileShader(kLayoutShader, "vs_4_0"); code != nullptr) {
    const D3D11_INPUT_ELEMENT_DESC element = {
        "POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
    device->CreateInputLayout(&element, 1, code->GetBufferPointer(), code->GetBufferSize(), &m_layout);
    code->Release();
  }

  // A 4x4 texture with no initial data, needed only as an object for the shader-resource slots.
  // Its view covers the whole texture because the view description passed is null.
  D3D11_TEXTURE2D_DESC texture = {};
  texture.Width = 4;
  texture.Height = 4;
  texture.MipLevels = 1;
  texture.ArraySize = 1;
  texture.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  texture.SampleDesc.Count = 1;
  texture.Usage = D3D11_USAGE_DEFAULT;
  texture.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  if (SUCCEEDED(device->CreateTexture2D(&texture, nullptr, &m_texture))) {
    device->CreateShaderResourceView(m_texture, nullptr, &m_textureView);
  }
  // Point filtering with mirror addressing, unlike the default sampler's linear filtering and
  // clamp addressing.
  D3D11_SAMPLER_DESC sampler = {};
  sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
  sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_MIRROR;
  sampler.ComparisonFunc = D3D11_COMPARISON_NEVER;
  sampler.MaxLOD = D3D11_FLOAT32_MAX;
  device->CreateSamplerState(&sampler, &m_sampler);
  return true;
}

// Reuses the pair when both views exist and the size is unchanged; otherwise it releases and
// recreates both. The size is recorded even when creation fails. Because the early return also
// needs both views, the next call with the same size tries again. Returns whether both views exist
// now.
bool HostileState::MakeSized(unsigned width, unsigned height) {
  if (m_offscreenView != nullptr && m_depthView != nullptr && width == m_width && height == m_height) return true;
  ReleaseSized();
  D3D11_TEXTURE2D_DESC texture = {};
  texture.Width = width;
  texture.Height = height;
  texture.MipLevels = 1;
  texture.ArraySize = 1;
  texture.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  texture.SampleDesc.Count = 1;
  texture.Usage = D3D11_USAGE_DEFAULT;
  texture.BindFlags = D3D11_BIND_RENDER_TARGET;
  if (SUCCEEDED(m_device->CreateTexture2D(&texture, nullptr, &m_offscreen))) {
    m_device->CreateRenderTargetView(m_offscreen, nullptr, &m_offscreenView);
  }
  // The same description is reused for the depth-stencil texture with only the format and bind
  // flags changed, so it always matches the offscreen target's size.
  texture.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
  texture.BindFlags = D3D11_BIND_DEPTH_STENCIL;
  if (SUCCEEDED(m_device->CreateTexture2D(&texture, nullptr, &m_depth))) {
    m_device->CreateDepthStencilView(m_depth, nullptr, &m_depthView);
  }
  m_width = width;
  m_height = height;
  return m_offscreenView != nullptr && m_depthView != nullptr;
}

// Zero flags bind nothing and skip MakeSized entirely. Otherwise complete starts as MakeSized's
// result and is ANDed with a null test for each object that a set flag uses. A missing object is
// still passed to the context as null, so the other flags still take effect.
bool HostileState::Bind(ID3D11DeviceContext* context, ID3D11RenderTargetView* backBuffer, unsigned flags,
                        unsigned width, unsigned height) {
  if (flags == 0) return true;
  bool complete = MakeSized(width, height);
  ID3D11RenderTargetView* target = backBuffer;
  // NoTarget is tested after OffscreenTarget, so it wins when both are set; with neither flag set,
  // the back buffer is bound.
  if (flags & kSimHostileOffscreenTarget) target = m_offscreenView;
  if (flags & kSimHostileNoTarget) target = nullptr;
  // The depth-stencil view is bound only together with the States flag.
  ID3D11DepthStencilView* depth = (flags & kSimHostileStates) ? m_depthView : nullptr;
  const UINT targets = target != nullptr ? 1 : 0;
  if (flags & kSimHostileUnorderedAccess) {
    // An initial count of -1 tells Direct3D to keep each UAV's current hidden counter value.
    const UINT keepCount = static_cast<UINT>(-1);
    // The UAV start slot may not be below the number of bound render targets. targets is at most
    // 1, so slot 1 is always valid.
    context->OMSetRenderTargetsAndUnorderedAccessViews(targets, targets ? &target : nullptr, depth, 1, 1, &m_uav,
                                                       &keepCount);
    context->CSSetUnorderedAccessViews(0, 1, &m_computeUav, &keepCount);
    complete = complete && m_uav != nullptr && m_computeUav != nullptr;
  } else {
    context->OMSetRenderTargets(targets, targets ? &target : nullptr, depth);
  }
  if (flags & kSimHostileGeometryShader) {
    context->GSSetShader(m_geometryShader, nullptr, 0);
    complete = complete && m_geometryShader != nullptr;
  }
  // Hull and domain shaders are bound as a pair; the completeness test needs both.
  if (flags & kSimHostileTessellation) {
    context->HSSetShader(m_hullShader, nullptr, 0);
    context->DSSetShader(m_domainShader, nullptr, 0);
    complete = complete && m_hullShader != nullptr && m_domainShader != nullptr;
  }
  const bool scissor = (flags & kSimHostileViewportScissor) != 0;
  const bool states = (flags & kSimHostileStates) != 0;
  // For 800x600, viewport 0 sits at (680, 480), 100x100, with depth 0.25 to 0.75, and viewport 1
  // is 50x50 at the origin. The scissors are (796, 596)-(798, 598), a 2x2 rectangle, and (1,
  // 1)-(2, 2), a 1x1 rectangle.
  if (scissor) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const D3D11_VIEWPORT viewports[2] = {{w - 120.0f, h - 120.0f, 100.0f, 100.0f, 0.25f, 0.75f},
                                         {0.0f, 0.0f, 50.0f, 50.0f, 0.0f, 1.0f}};
    context->RSSetViewports(2, viewports);
    const LONG right = static_cast<LONG>(width), bottom = static_cast<LONG>(height);
    const D3D11_RECT scissors[2] = {{right - 4, bottom - 4, right - 2, bottom - 2}, {1, 1, 2, 2}};
    context->RSSetScissorRects(2, scissors);
  }
  if (scissor || states) {
    // With both flags the state is m_bothRasterizer (wireframe, front-face culling, scissor on).
    // With scissor alone it is m_scissorRasterizer, and with States alone m_frontCullRasterizer.
    context->RSSetState(scissor && states ? m_bothRasterizer : scissor ? m_scissorRasterizer : m_frontCullRasterizer);
  }
  if (states) {
    // The blend factor, the sample mask 0x00FF00FF and the stencil reference 7 all differ from the
    // defaults (all ones, all bits set, 0), so a reading shows whether they were restored.
    const float factor[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    context->OMSetBlendState(m_blendNothing, factor, 0x00FF00FFu);
    context->OMSetDepthStencilState(m_depthNever, 7);
    complete = complete && m_blendNothing != nullptr && m_depthNever != nullptr && m_frontCullRasterizer != nullptr;
  }
  if (flags & kSimHostileStreamOutput) {
    // A single target at byte offset 0; the other stream-output slots stay as they were.
    const UINT offset = 0;
    context->SOSetTargets(1, &m_streamOutput, &offset);
    complete = complete && m_streamOutput != nullptr;
  }
  // Vertex slots 0 and 5 get the same buffer with different strides and offsets. The index buffer
  // uses 16-bit indices at byte offset 2, and the topology is a point list. Every value differs
  // from what ClearState leaves, so a partial restore reads back differently.
  if (flags & kSimHostileBindings) {
    const UINT strides[2] = {16, 32};
    const UINT offsets[2] = {4, 8};
    ID3D11Buffer* vertices[2] = {m_vertices, m_vertices};
    context->IASetInputLayout(m_layout);
    context->IASetVertexBuffers(0, 1, &vertices[0], &strides[0], &offsets[0]);
    context->IASetVertexBuffers(5, 1, &vertices[1], &strides[1], &offsets[1]);
    context->IASetIndexBuffer(m_indices, DXGI_FORMAT_R16_UINT, 2);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
    // The same slots in every stage: the first and the last of each kind.
    for (UINT slot : {0u, 13u}) {
      context->VSSetConstantBuffers(slot, 1, &m_constants);
      context->HSSetConstantBuffers(slot, 1, &m_constants);
      context->DSSetConstantBuffers(slot, 1, &m_constants);
      context->GSSetConstantBuffers(slot, 1, &m_constants);
      context->PSSetConstantBuffers(slot, 1, &m_constants);
      context->CSSetConstantBuffers(slot, 1, &m_constants);
    }
    // 127 is the last of the 128 shader-resource slots per stage and 15 the last of 16 sampler
    // slots; for constant buffers, 13 is the last of 14 slots.
    for (UINT slot : {0u, 127u}) {
      context->VSSetShaderResources(slot, 1, &m_textureView);
      context->HSSetShaderResources(slot, 1, &m_textureView);
      context->DSSetShaderResources(slot, 1, &m_textureView);
      context->GSSetShaderResources(slot, 1, &m_textureView);
      context->PSSetShaderResources(slot, 1, &m_textureView);
      context->CSSetShaderResources(slot, 1, &m_textureView);
    }
    for (UINT slot : {0u, 15u}) {
      context->VSSetSamplers(slot, 1, &m_sampler);
      context->HSSetSamplers(slot, 1, &m_sampler);
      context->DSSetSamplers(slot, 1, &m_sampler);
      context->GSSetSamplers(slot, 1, &m_sampler);
      context->PSSetSamplers(slot, 1, &m_sampler);
      context->CSSetSamplers(slot, 1, &m_sampler);
    }
    complete = complete && m_layout != nullptr && m_constants != nullptr && m_vertices != nullptr &&
               m_indices != nullptr && m_textureView != nullptr && m_sampler != nullptr;
  }
  return complete;
}

// Only the size-dependent objects go; the next Bind with nonzero flags recreates them through
// MakeSized.
void HostileState::ReleaseSized() {
  ReleaseAndClear(m_offscreenView);
  ReleaseAndClear(m_offscreen);
  ReleaseAndClear(m_depthView);
  ReleaseAndClear(m_depth);
}

// Every member is nulled, so calling Release twice does nothing more. m_device is not released
// because Init stores it without taking a reference.
void HostileState::Release() {
  ReleaseSized();
  ReleaseAndClear(m_geometryShader);
  ReleaseAndClear(m_hullShader);
  ReleaseAndClear(m_domainShader);
  ReleaseAndClear(m_scissorRasterizer);
  ReleaseAndClear(m_frontCullRasterizer);
  ReleaseAndClear(m_bothRasterizer);
  ReleaseAndClear(m_blendNothing);
  ReleaseAndClear(m_depthNever);
  ReleaseAndClear(m_uav);
  ReleaseAndClear(m_uavBuffer);
  ReleaseAndClear(m_computeUav);
  ReleaseAndClear(m_computeBuffer);
  ReleaseAndClear(m_streamOutput);
  ReleaseAndClear(m_constants);
  ReleaseAndClear(m_vertices);
  ReleaseAndClear(m_indices);
  ReleaseAndClear(m_layout);
  ReleaseAndClear(m_textureView);
  ReleaseAndClear(m_texture);
  ReleaseAndClear(m_sampler);
}

// ---- reading the state back ----

namespace {

// Collects fixed-size name/value entries in the order they are read; ReadPipelineState moves the
// vector out at the end.
class StateList {
 public:
  // The attribute has the compiler check each call against its format; it is argument 4, with the
  // variadic arguments from 5, because the implicit this counts as 1. A nonnegative slot is
  // appended to the name, so ("VS sampler", 3) gives "VS sampler 3". snprintf truncates both
  // fields to the SimStateEntry arrays.
  void Add(const char* name, int slot, const char* format, ...) __attribute__((format(printf, 4, 5))) {
    SimStateEntry entry = {};
    if (slot >= 0) {
      std::snprintf(entry.name, sizeof entry.name, "%s %d", name, slot);
    } else {
      std::snprintf(entry.name, sizeof entry.name, "%s", name);
    }
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(entry.value, sizeof entry.value, format, arguments);
    va_end(arguments);
    m_entries.push_back(entry);
  }
  // An object's identity; the reference the getter added is given back.
  void AddObject(const char* name, int slot, IUnknown* object) {
    if (object == nullptr) {
      Add(name, slot, "none");
    } else {
      // %p records only the address, so entries compare the identity of objects, not their
      // contents.
      Add(name, slot, "%p", static_cast<void*>(object));
    }
    if (object != nullptr) object->Release();
  }
  // Returns a reference so that the caller can move the vector out instead of copying it.
  std::vector<SimStateEntry>& Entries() { return m_entries; }

 private:
  std::vector<SimStateEntry> m_entries;
};

// One shader stage: its shader, constant buffers, views and samplers.
template <class GetShader, class GetBuffers, class GetViews, class GetSamplers>
void AddStage(StateList& list, const char* stage, GetShader getShader, GetBuffers getBuffers, GetViews getViews,
              GetSamplers getSamplers) {
  // Holds the stage prefix plus a kind of binding, at most 31 characters before the terminator;
  // "VS shader resource" fits.
  char name[32];
  std::snprintf(name, sizeof name, "%s shader", stage);
  list.AddObject(name, -1, getShader());
  // Each array spans the full API slot count. The getter writes every slot, null for empty ones,
  // and adds a reference to each object it returns; AddObject releases that reference after
  // recording it.
  ID3D11Buffer* buffers[D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT] = {};
  getBuffers(buffers);
  std::snprintf(name, sizeof name, "%s constant buffer", stage);
  for (int i = 0; i < D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT; ++i) list.AddObject(name, i, buffers[i]);
  ID3D11ShaderResourceView* views[D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT] = {};
  getViews(views);
  std::snprintf(name, sizeof name, "%s shader resource", stage);
  for (int i = 0; i < D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT; ++i) list.AddObject(name, i, views[i]);
  ID3D11SamplerState* samplers[D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT] = {};
  getSamplers(samplers);
  std::snprintf(name, sizeof name, "%s sampler", stage);
  for (int i = 0; i < D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT; ++i) list.AddObject(name, i, samplers[i]);
}

constexpr UINT kBuffers = D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT;
constexpr UINT kViews = D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT;
constexpr UINT kSamplers = D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT;
constexpr UINT kUavSlots = D3D11_PS_CS_UAV_REGISTER_COUNT;

}  // namespace

// The order is fixed: input assembler, the six shader stages, compute UAVs, rasteriser, output
// merger, stream output. Comparing two readings entry by entry depends on this order. Every
// reference a getter adds is released right after the object's address is recorded, so reading
// leaves reference counts as they were.
std::vector<SimStateEntry> ReadPipelineState(ID3D11DeviceContext* c) {
  StateList list;
  // Input assembler.
  ID3D11InputLayout* layout = nullptr;
  c->IAGetInputLayout(&layout);
  list.AddObject("IA input layout", -1, layout);
  D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
  c->IAGetPrimitiveTopology(&topology);
  // The topology is recorded as the enum's integer value.
  list.Add("IA topology", -1, "%d", static_cast<int>(topology));
  ID3D11Buffer* vertexBuffers[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
  UINT strides[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
  UINT offsets[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
  c->IAGetVertexBuffers(0, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT, vertexBuffers, strides, offsets);
  for (int i = 0; i < D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT; ++i) {
    // Every vertex-input slot gets an entry, and an empty slot prints a null address with its
    // stride and offset.
    list.Add("IA vertex buffer", i, "%p stride %u offset %u", static_cast<void*>(vertexBuffers[i]), strides[i],
             offsets[i]);
    if (vertexBuffers[i] != nullptr) vertexBuffers[i]->Release();
  }
  ID3D11Buffer* indexBuffer = nullptr;
  DXGI_FORMAT indexFormat = DXGI_FORMAT_UNKNOWN;
  UINT indexOffset = 0;
  c->IAGetIndexBuffer(&indexBuffer, &indexFormat, &indexOffset);
  list.Add("IA index buffer", -1, "%p format %d offset %u", static_cast<void*>(indexBuffer),
           static_cast<int>(indexFormat), indexOffset);
  if (indexBuffer != nullptr) indexBuffer->Release();

  // Shader stages.
  AddStage(
      list, "VS",
      [&] {
        ID3D11VertexShader* s = nullptr;
        // Class instances and their count are passed as null, so only the shader itself is
        // fetched.
        c->VSGetShader(&s, nullptr, nullptr);
        return s;
      },
      [&](ID3D11Buffer** b) { c->VSGetConstantBuffers(0, kBuffers, b); },
      [&](ID3D11ShaderResourceView** v) { c->VSGetShaderResources(0, kViews, v); },
      [&](ID3D11SamplerState** s) { c->VSGetSamplers(0, kSamplers, s); });
  AddStage(
      list, "HS",
      [&] {
        ID3D11HullShader* s = nullptr;
        c->HSGetShader(&s, nullptr, nullptr);
        return s;
      },
      [&](ID3D11Buffer** b) { c->HSGetConstantBuffers(0, kBuffers, b); },
      [&](ID3D11ShaderResourceView** v) { c->HSGetShaderResources(0, kViews, v); },
      [&](ID3D11SamplerState** s) { c->HSGetSamplers(0, kSamplers, s); });
  AddStage(
      list, "DS",
      [&] {
        ID3D11DomainShader* s = nullptr;
        c->DSGetShader(&s, nullptr, nullptr);
        return s;
      },
      [&](ID3D11Buffer** b) { c->DSGetConstantBuffers(0, kBuffers, b); },
      [&](ID3D11ShaderResourceView** v) { c->DSGetShaderResources(0, kViews, v); },
      [&](ID3D11SamplerState** s) { c->DSGetSamplers(0, kSamplers, s); });
  AddStage(
      list, "GS",
      [&] {
        ID3D11GeometryShader* s = nullptr;
        c->GSGetShader(&s, nullptr, nullptr);
        return s;
      },
      [&](ID3D11Buffer** b) { c->GSGetConstantBuffers(0, kBuffers, b); },
      [&](ID3D11ShaderResourceView** v) { c->GSGetShaderResources(0, kViews, v); },
      [&](ID3D11SamplerState** s) { c->GSGetSamplers(0, kSamplers, s); });
  AddStage(
      list, "PS",
      [&] {
        ID3D11PixelShader* s = nullptr;
        c->PSGetShader(&s, nullptr, nullptr);
        return s;
      },
      [&](ID3D11Buffer** b) { c->PSGetConstantBuffers(0, kBuffers, b); },
      [&](ID3D11ShaderResourceView** v) { c->PSGetShaderResources(0, kViews, v); },
      [&](ID3D11SamplerState** s) { c->PSGetSamplers(0, kSamplers, s); });
  AddStage(
      list, "CS",
      [&] {
        ID3D11ComputeShader* s = nullptr;
        c->CSGetShader(&s, nullptr, nullptr);
        return s;
      },
      [&](ID3D11Buffer** b) { c->CSGetConstantBuffers(0, kBuffers, b); },
      [&](ID3D11ShaderResourceView** v) { c->CSGetShaderResources(0, kViews, v); },
      [&](ID3D11SamplerState** s) { c->CSGetSamplers(0, kSamplers, s); });
  ID3D11UnorderedAccessView* computeUavs[kUavSlots] = {};
  // The compute stage's UAV slots are separate from the output merger's, which are read further
  // down.
  c->CSGetUnorderedAccessViews(0, kUavSlots, computeUavs);
  for (UINT i = 0; i < kUavSlots; ++i) list.AddObject("CS unordered access view", static_cast<int>(i), computeUavs[i]);

  // Rasteriser.
  ID3D11RasterizerState* rasterizer = nullptr;
  c->RSGetState(&rasterizer);
  list.AddObject("RS state", -1, rasterizer);
  // The count goes in as the array's capacity and comes back as the number actually bound; the
  // loop also caps it at that capacity.
  UINT viewportCount = D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE;
  D3D11_VIEWPORT viewports[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE] = {};
  c->RSGetViewports(&viewportCount, viewports);
  list.Add("RS viewport count", -1, "%u", viewportCount);
  for (UINT i = 0; i < viewportCount && i < D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE; ++i) {
    const D3D11_VIEWPORT& v = viewports[i];
    list.Add("RS viewport", static_cast<int>(i), "%g %g %g %g depth %g %g", v.TopLeftX, v.TopLeftY, v.Width, v.Height,
             v.MinDepth, v.MaxDepth);
  }
  UINT scissorCount = D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE;
  D3D11_RECT scissors[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE] = {};
  c->RSGetScissorRects(&scissorCount, scissors);
  list.Add("RS scissor count", -1, "%u", scissorCount);
  for (UINT i = 0; i < scissorCount && i < D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE; ++i) {
    const D3D11_RECT& r = scissors[i];
    list.Add("RS scissor", static_cast<int>(i), "%ld %ld %ld %ld", r.left, r.top, r.right, r.bottom);
  }

  // Output merger.
  ID3D11RenderTargetView* targets[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT] = {};
  ID3D11DepthStencilView* depthView = nullptr;
  ID3D11UnorderedAccessView* uavs[kUavSlots] = {};
  // Start slot 0 across all UAV slots, so the list shows the UAV that Bind places in slot 1 along
  // with any others.
  c->OMGetRenderTargetsAndUnorderedAccessViews(D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT, targets, &depthView, 0,
                                               kUavSlots, uavs);
  for (int i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i) list.AddObject("OM render target", i, targets[i]);
  list.AddObject("OM depth-stencil view", -1, depthView);
  for (UINT i = 0; i < kUavSlots; ++i) list.AddObject("OM unordered access view", static_cast<int>(i), uavs[i]);
  ID3D11BlendState* blend = nullptr;
  float factor[4] = {};
  UINT sampleMask = 0;
  // Blend state, blend factor and sample mask come from one call and are recorded as three
  // entries.
  c->OMGetBlendState(&blend, factor, &sampleMask);
  list.AddObject("OM blend state", -1, blend);
  list.Add("OM blend factor", -1, "%g %g %g %g", factor[0], factor[1], factor[2], factor[3]);
  list.Add("OM sample mask", -1, "0x%X", sampleMask);
  ID3D11DepthStencilState* depthState = nullptr;
  UINT stencilReference = 0;
  c->OMGetDepthStencilState(&depthState, &stencilReference);
  list.AddObject("OM depth-stencil state", -1, depthState);
  list.Add("OM stencil reference", -1, "%u", stencilReference);

  // Stream output.
  ID3D11Buffer* streamTargets[D3D11_SO_BUFFER_SLOT_COUNT] = {};
  c->SOGetTargets(D3D11_SO_BUFFER_SLOT_COUNT, streamTargets);
  for (int i = 0; i < D3D11_SO_BUFFER_SLOT_COUNT; ++i) list.AddObject("SO target", i, streamTargets[i]);
  // Moves the vector out of list, which is destroyed on return, so no entry is copied.
  return std::move(list.Entries());
}

}  // namespace sim
