#pragma once
// State a real game may leave bound when it presents, bound on purpose just
// before the simulation's Present; and the whole pipeline state read back,
// so a scenario can see whether a library's Present work put it all back.
#include <d3d11.h>

#include <vector>

#include "sim_api.h"

namespace sim {

class HostileState {
 public:
  bool Init(ID3D11Device* device);
  // Binds what the flags ask for; false when a flag's objects could not be
  // made (that part is then left out).
  bool Bind(ID3D11DeviceContext* context, ID3D11RenderTargetView* backBuffer, unsigned flags, unsigned width,
            unsigned height);
  // The objects sized like the back buffer, before a resize.
  void ReleaseSized();
  void Release();

 private:
  bool MakeSized(unsigned width, unsigned height);

  ID3D11Device* m_device = nullptr;
  unsigned m_width = 0;
  unsigned m_height = 0;
  ID3D11Texture2D* m_offscreen = nullptr;
  ID3D11RenderTargetView* m_offscreenView = nullptr;
  ID3D11Texture2D* m_depth = nullptr;
  ID3D11DepthStencilView* m_depthView = nullptr;
  ID3D11GeometryShader* m_geometryShader = nullptr;
  ID3D11HullShader* m_hullShader = nullptr;
  ID3D11DomainShader* m_domainShader = nullptr;
  ID3D11RasterizerState* m_scissorRasterizer = nullptr;
  ID3D11RasterizerState* m_frontCullRasterizer = nullptr;
  ID3D11RasterizerState* m_bothRasterizer = nullptr;
  ID3D11BlendState* m_blendNothing = nullptr;
  ID3D11DepthStencilState* m_depthNever = nullptr;
  ID3D11Buffer* m_uavBuffer = nullptr;
  ID3D11UnorderedAccessView* m_uav = nullptr;
  ID3D11Buffer* m_computeBuffer = nullptr;
  ID3D11UnorderedAccessView* m_computeUav = nullptr;
  ID3D11Buffer* m_streamOutput = nullptr;
  ID3D11Buffer* m_constants = nullptr;
  ID3D11Buffer* m_vertices = nullptr;
  ID3D11Buffer* m_indices = nullptr;
  ID3D11InputLayout* m_layout = nullptr;
  ID3D11Texture2D* m_texture = nullptr;
  ID3D11ShaderResourceView* m_textureView = nullptr;
  ID3D11SamplerState* m_sampler = nullptr;
};

// Every piece of state the immediate context holds, one entry each.
std::vector<SimStateEntry> ReadPipelineState(ID3D11DeviceContext* context);

}  // namespace sim
