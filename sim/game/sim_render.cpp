#include "sim_render.h"

#include <d3dcompiler.h>

#include <cstdio>
#include <string>

#include "ground_truth.h"

namespace sim {
namespace {

const char* kVertexShader = R"(
float4 main(uint id : SV_VertexID) : SV_POSITION {
  float2 corner = float2((id << 1) & 2, id & 2);
  return float4(corner * float2(2, -2) + float2(-1, 1), 0, 1);
}
)";

const char* kPixelShaderMain = R"(
cbuffer View : register(b0) {
  float4 right; float4 up; float4 back; float4 position;
  float4 size;   // ortho width, ortho height, screen width, screen height
  float4 mode;   // orthographic, fog, tan half x, tan half y
};
float4 main(float4 pixel : SV_POSITION) : SV_Target {
  float2 ndc = float2(pixel.x / size.z * 2.0 - 1.0, 1.0 - pixel.y / size.w * 2.0);
  float3 orthoOrigin = position.xyz + right.xyz * (ndc.x * size.x * 0.5) + up.xyz * (ndc.y * size.y * 0.5);
  float3 perspectiveDirection = normalize(right.xyz * (ndc.x * mode.z) + up.xyz * (ndc.y * mode.w) - back.xyz);
  float3 origin = lerp(position.xyz, orthoOrigin, mode.x);
  float3 direction = lerp(perspectiveDirection, -back.xyz, mode.x);
  float sky = saturate((direction.y + 0.000001) * 1000000000.0);
  float t = -origin.y / min(direction.y, -0.000001);
  float3 ground = origin + direction * t;
GROUND_STATEMENTS
  colour = lerp(colour, float3(0.45, 0.60, 0.85), sky);
  colour = lerp(colour, float3(0.70, 0.70, 0.72), 0.6 * mode.y);
  return float4(colour, 1.0);
}
)";

ID3DBlob* Compile(const std::string& source, const char* profile) {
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

}  // namespace

bool GroundRenderer::Init(ID3D11Device* device) {
  ID3DBlob* vertex = Compile(kVertexShader, "vs_4_0");
  std::string pixelSource = kPixelShaderMain;
  pixelSource.replace(pixelSource.find("GROUND_STATEMENTS"), 17, kGroundShaderStatements);
  ID3DBlob* pixel = Compile(pixelSource, "ps_4_0");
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
  description.ByteWidth = sizeof(ViewState);
  description.Usage = D3D11_USAGE_DYNAMIC;
  description.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
  description.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  return SUCCEEDED(device->CreateBuffer(&description, nullptr, &m_constants));
}

void GroundRenderer::Draw(ID3D11DeviceContext* context, ID3D11RenderTargetView* target, const ViewState& view,
                          unsigned width, unsigned height) {
  D3D11_MAPPED_SUBRESOURCE mapped;
  if (SUCCEEDED(context->Map(m_constants, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
    *static_cast<ViewState*>(mapped.pData) = view;
    context->Unmap(m_constants, 0);
  }
  D3D11_VIEWPORT viewport = {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f};
  context->RSSetViewports(1, &viewport);
  context->OMSetRenderTargets(1, &target, nullptr);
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

}  // namespace sim
