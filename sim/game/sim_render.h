#pragma once
#include <d3d11.h>
#include <d3dcompiler.h>

#include <vector>

#include "sim_api.h"

namespace sim {

// Compiles HLSL with the entry point "main"; null (and a line on standard
// error) when it does not compile.
ID3DBlob* CompileShader(const char* source, const char* profile);

// What the renderer draws from, gathered by the render thread each frame.
struct ViewState {
  float right[4], up[4], back[4], position[4];
  float orthoWidth, orthoHeight, screenWidth, screenHeight;
  float orthographic, fog, tanHalfX, tanHalfY;
  // The level's shift of the ground (x, z), 1 for black (no level), and the
  // side of the blocks the ground is drawn in while it streams (1: sharp).
  float groundShiftX, groundShiftZ, black, blockPixels;
  // What else the frame shows: the kind of ground (0 the usual, 1 one
  // colour, 2 grey sampled rows), water's phase and the HUD's (0: none),
  // and levels added to the whole frame (exposure, flicker).
  float groundKind, waterPhase, hudPhase, brightness;
  // How far water moves the ground's colours, in levels either way.
  float waterLevels, spare1, spare2, spare3;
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

// Draws what the game's debug drawer was given, as the game does in its next
// frame: rectangles filled, lines one pixel wide, in screen pixels, blended
// with their alpha.
class DebugDrawRenderer {
 public:
  bool Init(ID3D11Device* device);
  void Draw(ID3D11DeviceContext* context, ID3D11RenderTargetView* target, const std::vector<SimDrawCall>& calls,
            unsigned width, unsigned height);
  void Release();

 private:
  static constexpr unsigned kCapacity = 6 * 4096;  // vertices
  ID3D11VertexShader* m_vertexShader = nullptr;
  ID3D11PixelShader* m_pixelShader = nullptr;
  ID3D11InputLayout* m_layout = nullptr;
  ID3D11Buffer* m_vertices = nullptr;
  ID3D11Buffer* m_constants = nullptr;
  ID3D11BlendState* m_blend = nullptr;
};

}  // namespace sim
