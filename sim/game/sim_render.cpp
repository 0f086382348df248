/*
 * Compiles HLSL text at run time and draws two layers into a render target. GroundRenderer covers
 * the screen with one triangle whose pixel shader casts rays at a ground plane using a ViewState
 * constant buffer. DebugDrawRenderer overlays rectangles and lines given in pixel coordinates.
 * Each Init compiles its shaders through CompileShader and creates its buffers; each Draw uploads
 * per-frame data with write-discard maps, then binds and draws. GroundRenderer::Draw clears the
 * whole context state first, while DebugDrawRenderer::Draw sets only what it uses.
 */
#include "sim_render.h"

#include <d3dcompiler.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "ground_truth.h"

namespace sim {
namespace {

// Builds one oversized triangle from SV_VertexID alone: ids 0, 1 and 2 give the corners (0,0),
// (2,0) and (0,2), which map to (-1,1), (3,1) and (-1,-3) in clip space and cover the whole
// screen.
const char* kVertexShader = R"(
float4 main(uint id : SV_VertexID) : SV_POSITION {
  float2 corner = float2((id << 1) & 2, id & 2);
  return float4(corner * float2(2, -2) + float2(-1, 1), 0, 1);
}
)";

// Before anything else, each pixel snaps to the centre of a level.w-sized block: with level.w 4, x
// 10.5 becomes floor(2.625)*4+2 = 10. Rays meet the plane y = 0 at t = -origin.y / direction.y,
// with direction.y capped at -0.000001 so rays looking up still get a finite t; the sky blend then
// covers them. The inserted ground statements must declare colour. saturate((x - a) * 100000) acts
// as a step at a. square divides by the screen height with the width centred, so at 800x600
// square.x = (x - 100) / 600.
const char* kPixelShaderMain = R"(
cbuffer View : register(b0) {
  float4 right; float4 up; float4 back; float4 position;
  float4 size;   // ortho width, ortho height, screen width, screen height
  float4 mode;   // orthographic, fog, tan half x, tan half y
  float4 level;  // ground shift x, z; black; streaming block side
  float4 extra;  // ground kind, water phase, HUD phase, brightness in levels
  float4 more;   // water's reach in levels
};
float4 main(float4 pixel : SV_POSITION) : SV_Target {
  float2 screen = pixel.xy;
  float2 square = float2((screen.x - (size.z - size.w) * 0.5) / size.w, screen.y / size.w);
  pixel.xy = floor(pixel.xy / level.w) * level.w + 0.5 * level.w;
  float2 ndc = float2(pixel.x / size.z * 2.0 - 1.0, 1.0 - pixel.y / size.w * 2.0);
  float3 orthoOrigin = position.xyz + right.xyz * (ndc.x * size.x * 0.5) + up.xyz * (ndc.y * size.y * 0.5);
  float3 perspectiveDirection = normalize(right.xyz * (ndc.x * mode.z) + up.xyz * (ndc.y * mode.w) - back.xyz);
  float3 origin = lerp(position.xyz, orthoOrigin, mode.x);
  float3 direction = lerp(perspectiveDirection, -back.xyz, mode.x);
  float sky = saturate((direction.y + 0.000001) * 1000000000.0);
  float t = -origin.y / min(direction.y, -0.000001);
  float3 ground = origin + direction * t;
  ground.xz = ground.xz + level.xy;
GROUND_STATEMENTS
  // Wine's shader compiler knows few intrinsics: comparisons are made with
  // saturate, remainders with floor.
  float waterOn = saturate((extra.y - 0.5) * 100000.0);
  float ripple = floor(screen.x) * 7.0 + floor(screen.y) * 13.0 + extra.y * 17.0;
  ripple = ripple - floor(ripple / 5.0) * 5.0;
  colour.rg = colour.rg + waterOn * (ripple - 2.0) * 0.5 * more.x / 255.0;
  float uniformOn = saturate((extra.x - 0.5) * 100000.0) * saturate((1.5 - extra.x) * 100000.0);
  colour = lerp(colour, float3(77.0, 128.0, 51.0) / 255.0, uniformOn);
  float band = square.y * 16.0;
  float fromRow = (band - floor(band) - 0.5) * size.w / 16.0;
  float nearRow = saturate((1.5 - max(fromRow, -fromRow)) * 100000.0);
  colour = lerp(colour, float3(128.0, 128.0, 128.0) / 255.0, saturate((extra.x - 1.5) * 100000.0) * nearRow);
  colour = colour * (1.0 - level.z);
  colour = lerp(colour, float3(0.45, 0.60, 0.85), sky);
  colour = lerp(colour, float3(0.70, 0.70, 0.72), 0.6 * mode.y);
  // The HUD's rectangle: kHudLeft, kHudRight, kHudTop, kHudBottom.
  float inHud = saturate((square.x - 0.05) * 100000.0) * saturate((0.35 - square.x) * 100000.0) *
                saturate((square.y - 0.60) * 100000.0) * saturate((0.95 - square.y) * 100000.0);
  float3 hud = float3(extra.z * 0.37 - floor(extra.z * 0.37), extra.z * 0.61 - floor(extra.z * 0.61), 0.9);
  colour = lerp(colour, hud, inHud * saturate((extra.z - 0.5) * 100000.0));
  colour = saturate(colour + extra.w / 255.0);
  return float4(colour, 1.0);
}
)";

}  // namespace

// Compiles text with the entry point main for the given profile and logs the HRESULT and compiler
// messages to stderr on failure. It returns the code blob only on success, and the caller must
// Release it; the error blob is always released here.
ID3DBlob* CompileShader(const char* text, const char* profile) {
  const std::string source = text;
  ID3DBlob* code = nullptr;
  ID3DBlob* errors = nullptr;
  const HRESULT result = D3DCompile(source.data(), source.size(), "sim", nullptr, nullptr, "main", profile,
                                    D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &code, &errors);
  if (FAILED(result)) {
    std::fprintf(stderr, "sim: shader compilation failed 0x%lX: %s\n", static_cast<unsigned long>(result),
                 errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
  }
  if (errors) errors->Release();
  return SUCCEEDED(result) ? code : nullptr;
}

namespace {

// Maps pixel coordinates to clip space: (0, 0) goes to (-1, 1) and (width, height) to (1, -1).
// size.xy is the screen size that Draw writes.
const char* kDebugVertexShader = R"(
cbuffer Screen : register(b0) { float4 size; };
void main(float2 pixel : POSITION, float4 colour : COLOR, out float4 position : SV_POSITION,
          out float4 shade : COLOR) {
  position = float4(pixel.x / size.x * 2.0 - 1.0, 1.0 - pixel.y / size.y * 2.0, 0.0, 1.0);
  shade = colour;
}
)";

const char* kDebugPixelShader = R"(
float4 main(float4 position : SV_POSITION, float4 shade : COLOR) : SV_Target { return shade; }
)";

// 12 bytes per vertex: two floats, then a packed colour at byte 8, matching the input layout's
// offsets 0 and 8.
struct DebugVertex {
  float x, y;
  std::uint32_t colour;
};

}  // namespace

bool GroundRenderer::Init(ID3D11Device* device) {
  ID3DBlob* vertex = CompileShader(kVertexShader, "vs_4_0");
  std::string pixelSource = kPixelShaderMain;
  // 17 is the length of "GROUND_STATEMENTS", so exactly the placeholder is replaced with the
  // shared ground statements.
  pixelSource.replace(pixelSource.find("GROUND_STATEMENTS"), 17, kGroundShaderStatements);
  ID3DBlob* pixel = CompileShader(pixelSource.c_str(), "ps_4_0");
  if (vertex == nullptr || pixel == nullptr) return false;
  HRESULT result =
      device->CreateVertexShader(vertex->GetBufferPointer(), vertex->GetBufferSize(), nullptr, &m_vertexShader);
  if (SUCCEEDED(result)) {
    result = device->CreatePixelShader(pixel->GetBufferPointer(), pixel->GetBufferSize(), nullptr, &m_pixelShader);
  }
  vertex->Release();
  pixel->Release();
  if (FAILED(result)) return false;
  D3D11_BUFFER_DESC description = {};
  // Draw copies a whole ViewState into this buffer, so ViewState must match the pixel shader's
  // View cbuffer, and its size must be a multiple of 16 bytes as constant buffers require.
  description.ByteWidth = sizeof(ViewState);
  description.Usage = D3D11_USAGE_DYNAMIC;
  description.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
  description.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  return SUCCEEDED(device->CreateBuffer(&description, nullptr, &m_constants));
}

void GroundRenderer::Draw(ID3D11DeviceContext* context, ID3D11RenderTargetView* target, const ViewState& view,
                          unsigned width, unsigned height) {
  D3D11_MAPPED_SUBRESOURCE mapped;
  // If the map fails, the buffer keeps the previous frame's view and the draw still happens.
  if (SUCCEEDED(context->Map(m_constants, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
    *static_cast<ViewState*>(mapped.pData) = view;
    context->Unmap(m_constants, 0);
  }
  // Whatever the last frame left bound (the game's own leftovers included)
  // goes first, as a real renderer sets all it needs for its frame.
  context->ClearState();
  D3D11_VIEWPORT viewport = {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f};
  context->RSSetViewports(1, &viewport);
  context->OMSetRenderTargets(1, &target, nullptr);
  // No input layout and no vertex buffer are needed: the vertex shader makes its positions from
  // SV_VertexID, and Draw(3, 0) produces the three corners.
  context->IASetInputLayout(nullptr);
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  context->VSSetShader(m_vertexShader, nullptr, 0);
  context->PSSetShader(m_pixelShader, nullptr, 0);
  context->PSSetConstantBuffers(0, 1, &m_constants);
  context->Draw(3, 0);
}

void GroundRenderer::Release() {
  if (m_constants) m_constants->Release();
  if (m_pixelShader) m_pixelShader->Release();
  if (m_vertexShader) m_vertexShader->Release();
  m_constants = nullptr;
  m_pixelShader = nullptr;
  m_vertexShader = nullptr;
}

bool DebugDrawRenderer::Init(ID3D11Device* device) {
  ID3DBlob* vertex = CompileShader(kDebugVertexShader, "vs_4_0");
  ID3DBlob* pixel = CompileShader(kDebugPixelShader, "ps_4_0");
  bool ok = vertex != nullptr && pixel != nullptr;
  if (ok) {
    const D3D11_INPUT_ELEMENT_DESC elements[2] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    // Short-circuiting stops at the first failure; a member created before it stays set until
    // Release.
    ok = SUCCEEDED(device->CreateVertexShader(vertex->GetBufferPointer(), vertex->GetBufferSize(), nullptr,
                                              &m_vertexShader)) &&
         SUCCEEDED(
             device->CreatePixelShader(pixel->GetBufferPointer(), pixel->GetBufferSize(), nullptr, &m_pixelShader)) &&
         SUCCEEDED(
             device->CreateInputLayout(elements, 2, vertex->GetBufferPointer(), vertex->GetBufferSize(), &m_layout));
  }
  if (vertex) vertex->Release();
  if (pixel) pixel->Release();
  if (!ok) return false;
  D3D11_BUFFER_DESC description = {};
  // The vertex buffer holds at most kCapacity vertices; Draw skips any frame that needs more.
  description.ByteWidth = kCapacity * sizeof(DebugVertex);
  description.Usage = D3D11_USAGE_DYNAMIC;
  description.BindFlags = D3D11_BIND_VERTEX_BUFFER;
  description.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  if (FAILED(device->CreateBuffer(&description, nullptr, &m_vertices))) return false;
  // 16 bytes, one float4, which holds the screen size for the vertex shader.
  description.ByteWidth = 16;
  description.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
  if (FAILED(device->CreateBuffer(&description, nullptr, &m_constants))) return false;
  // Standard alpha-over blending for colour; the target's alpha takes the source alpha.
  D3D11_BLEND_DESC blend = {};
  blend.RenderTarget[0].BlendEnable = TRUE;
  blend.RenderTarget[0].SrcBlend = D3D11_BLEND_SRC_ALPHA;
  blend.RenderTarget[0].DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
  blend.RenderTarget[0].BlendOp = D3D11_BLEND_OP_ADD;
  blend.RenderTarget[0].SrcBlendAlpha = D3D11_BLEND_ONE;
  blend.RenderTarget[0].DestBlendAlpha = D3D11_BLEND_ZERO;
  blend.RenderTarget[0].BlendOpAlpha = D3D11_BLEND_OP_ADD;
  blend.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
  return SUCCEEDED(device->CreateBlendState(&blend, &m_blend));
}

void DebugDrawRenderer::Draw(ID3D11DeviceContext* context, ID3D11RenderTargetView* target,
                             const std::vector<SimDrawCall>& calls, unsigned width, unsigned height) {
  // Rectangles (kind 0) become two triangles over corners first and second; every other kind
  // becomes one line segment.
  if (calls.empty() || m_vertices == nullptr) return;
  // Rectangles first (as triangles), then lines, each a run in one buffer.
  std::vector<DebugVertex> triangles, lines;
  for (const SimDrawCall& call : calls) {
    const float x0 = call.first[0], y0 = call.first[1], x1 = call.second[0], y1 = call.second[1];
    if (call.kind == 0) {
      const DebugVertex corners[6] = {{x0, y0, call.colour}, {x1, y0, call.colour}, {x0, y1, call.colour},
                                      {x1, y0, call.colour}, {x1, y1, call.colour}, {x0, y1, call.colour}};
      triangles.insert(triangles.end(), corners, corners + 6);
    } else {
      // Pixel centres, so a line on a whole pixel lands on that pixel.
      lines.push_back({x0 + 0.5f, y0 + 0.5f, call.colour});
      lines.push_back({x1 + 0.5f, y1 + 0.5f, call.colour});
    }
  }
  // For example, 3 rectangles and 2 lines need 3*6 + 2*2 = 22 vertices; when the total exceeds
  // kCapacity, nothing at all is drawn.
  if (triangles.size() + lines.size() > kCapacity) return;
  D3D11_MAPPED_SUBRESOURCE mapped;
  if (FAILED(context->Map(m_vertices, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) return;
  DebugVertex* out = static_cast<DebugVertex*>(mapped.pData);
  std::memcpy(out, triangles.data(), triangles.size() * sizeof(DebugVertex));
  // Lines follow the triangles in the buffer, so the second Draw starts at triangles.size().
  std::memcpy(out + triangles.size(), lines.data(), lines.size() * sizeof(DebugVertex));
  context->Unmap(m_vertices, 0);
  if (SUCCEEDED(context->Map(m_constants, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
    const float size[4] = {static_cast<float>(width), static_cast<float>(height), 0.0f, 0.0f};
    std::memcpy(mapped.pData, size, sizeof size);
    context->Unmap(m_constants, 0);
  }
  const UINT stride = sizeof(DebugVertex), offset = 0;
  D3D11_VIEWPORT viewport = {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f};
  context->RSSetViewports(1, &viewport);
  context->OMSetRenderTargets(1, &target, nullptr);
  // A null factor means all ones, and this blend uses no blend factor in any case. Other state,
  // such as the rasterizer and depth settings, is left as bound.
  context->OMSetBlendState(m_blend, nullptr, 0xFFFFFFFFu);
  context->IASetInputLayout(m_layout);
  context->IASetVertexBuffers(0, 1, &m_vertices, &stride, &offset);
  context->VSSetShader(m_vertexShader, nullptr, 0);
  context->VSSetConstantBuffers(0, 1, &m_constants);
  context->PSSetShader(m_pixelShader, nullptr, 0);
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  // A zero-count draw, when there are no rectangles or no lines, draws nothing and is harmless.
  context->Draw(static_cast<UINT>(triangles.size()), 0);
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_LINELIST);
  context->Draw(static_cast<UINT>(lines.size()), static_cast<UINT>(triangles.size()));
}

// Releases every object that was created and nulls every member, so it also works after a partial
// Init.
void DebugDrawRenderer::Release() {
  for (IUnknown* object :
       std::initializer_list<IUnknown*>{m_vertexShader, m_pixelShader, m_layout, m_vertices, m_constants, m_blend}) {
    if (object != nullptr) object->Release();
  }
  m_vertexShader = nullptr;
  m_pixelShader = nullptr;
  m_layout = nullptr;
  m_vertices = nullptr;
  m_constants = nullptr;
  m_blend = nullptr;
}

}  // namespace sim
