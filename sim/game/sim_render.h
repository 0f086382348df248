#pragma once
#include <d3d11.h>

namespace sim {

// What the renderer draws from, gathered by the render thread each frame.
struct ViewState {
  float right[4], up[4], back[4], position[4];
  float orthoWidth, orthoHeight, screenWidth, screenHeight;
  float orthographic, fog, tanHalfX, tanHalfY;
};

class GroundRenderer {
 public:
  bool Init(ID3D11Device* device);
  void Draw(ID3D11DeviceContext* context, ID3D11RenderTargetView* target, const ViewState& view, unsigned width,
            unsigned height);
  void Release();

 private:
  ID3D11VertexShader* m_vertexShader = nullptr;
  ID3D11PixelShader* m_pixelShader = nullptr;
  ID3D11Buffer* m_constants = nullptr;
};

}  // namespace sim
