#include "overlay/dx11_handler_win.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/platform.h"
#include "support/dx11_handler_reset.h"
#include "texture/com_ref_win.h"
#include "texture/d3d_test_device.h"

namespace {

constexpr UINT kSize = 64;
const float kBlue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
constexpr std::uint32_t kBluePixel = 0xFFFF0000u;  // bytes r, g, b, a
// The overlay's blend writes alpha = a * (1 - a) + 0: zero for opaque colours.
constexpr std::uint32_t kRedPixel = 0x000000FFu;
constexpr std::uint32_t kGreenPixel = 0x0000FF00u;

// The product DLL, loaded for its resources only (none of its code runs).
HMODULE ProductResources() {
  static HMODULE module = [] {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    folder.resize(folder.find_last_of("\\/") + 1);
    return LoadLibraryExA((folder + "vantorel.dll").c_str(), nullptr,
                          LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  }();
  return module;
}

ULONG ReferenceCount(IUnknown* object) {
  if (object == nullptr) return 0;
  object->AddRef();
  return object->Release();
}

// The handler on a test device, drawing into a 64 x 64 off-screen target
// cleared to blue; the GUI's display is the same size.
class Dx11HandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_device.Ok());
    ASSERT_NE(ProductResources(), nullptr) << "vantorel.dll must be built next to the tests";
    const Result started = Dx11Handler::Init(nullptr, Device(), Context(), ProductResources());
    ASSERT_TRUE(started.Ok()) << started.Text();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().DisplaySize = ImVec2(static_cast<float>(kSize), static_cast<float>(kSize));

    ASSERT_TRUE(m_device.CreateRenderTarget(DXGI_FORMAT_R8G8B8A8_UNORM, kSize, kSize, &m_target, &m_targetView));
    ID3D11RenderTargetView* view = m_targetView.Get();
    Context()->OMSetRenderTargets(1, &view, nullptr);
    Context()->ClearRenderTargetView(view, kBlue);
  }
  void TearDown() override {
    Context()->ClearState();
    ResetDx11Handler();
  }

  ID3D11Device* Device() { return m_device.Device(); }
  ID3D11DeviceContext* Context() { return m_device.Context(); }

  // One GUI frame whose background list gets what `draw` adds.
  void DrawFrame(const std::function<void(ImDrawList*)>& draw) {
    ASSERT_TRUE(Dx11Handler::NewFrame());
    draw(ImGui::GetBackgroundDrawList());
    ImGui::Render();
    Dx11Handler::RenderDrawData(ImGui::GetDrawData());
  }

  std::vector<std::uint32_t> ReadPixels() {
    const std::vector<std::uint8_t> rows = m_device.ReadTexture(m_target.Get());
    std::vector<std::uint32_t> pixels(kSize * kSize);
    EXPECT_EQ(rows.size(), pixels.size() * 4);
    if (rows.size() == pixels.size() * 4) std::memcpy(pixels.data(), rows.data(), rows.size());
    return pixels;
  }
  struct Probe {
    int x, y;
    std::uint32_t pixel;
  };
  static void ExpectPixels(const std::vector<std::uint32_t>& pixels, std::initializer_list<Probe> probes) {
    for (const Probe& probe : probes) {
      EXPECT_EQ(At(pixels, probe.x, probe.y), probe.pixel) << "pixel " << probe.x << "," << probe.y;
    }
  }
  static std::uint32_t At(const std::vector<std::uint32_t>& pixels, int x, int y) { return pixels[y * kSize + x]; }

  D3DTestDevice m_device;
  ComRef<ID3D11Texture2D> m_target;
  ComRef<ID3D11RenderTargetView> m_targetView;
};

TEST_F(Dx11HandlerTest, ShadersComeFromTheDllResources) {
  for (int id : {Dx11Handler::OverlayPixelShader, Dx11Handler::OverlayVertexShader}) {
    const HRSRC found = FindResourceA(ProductResources(), MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(10));
    ASSERT_NE(found, nullptr) << id;
    const void* bytes = LockResource(LoadResource(ProductResources(), found));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::memcmp(bytes, "DXBC", 4), 0) << id;
  }
  ASSERT_TRUE(Dx11Handler::CreateDeviceObjects().Ok());
  EXPECT_NE(Dx11Handler::State().vertexShader, nullptr);
  EXPECT_NE(Dx11Handler::State().inputLayout, nullptr);
  EXPECT_NE(Dx11Handler::State().pixelShader, nullptr);
  EXPECT_NE(Dx11Handler::State().constantBuffer, nullptr);
  EXPECT_NE(Dx11Handler::State().blendState, nullptr);
  EXPECT_NE(Dx11Handler::State().rasterizerState, nullptr);
  EXPECT_NE(Dx11Handler::State().depthStencilState, nullptr);
  EXPECT_NE(Dx11Handler::State().fontSampler, nullptr);
  ASSERT_NE(Dx11Handler::State().fontTextureView, nullptr);
  EXPECT_EQ(ImGui::GetIO().Fonts->TexID, static_cast<ImTextureID>(Dx11Handler::State().fontTextureView));
}

TEST_F(Dx11HandlerTest, ModuleWithoutTheShadersCreatesNothing) {
  Dx11Handler::State().module = GetModuleHandleA(nullptr);  // the test program has no such resources
  const Result missing = Dx11Handler::CreateDeviceObjects();
  EXPECT_FALSE(missing.Ok());
  // The system's refusal of the first shader, in its own words.
  EXPECT_EQ(missing.Step(), "loading the shader resource " + std::to_string(Dx11Handler::OverlayVertexShader));
  EXPECT_NE(missing.Code(), 0u);
  EXPECT_EQ(missing.Cause(), g_platform.errorText(missing.Code()));
  EXPECT_EQ(Dx11Handler::State().fontSampler, nullptr);
  EXPECT_EQ(Dx11Handler::State().vertexShader, nullptr);
  // The frame that meets the failure says so in one line and starts no
  // frame; the overlay stays off and the set is not tried again, not even
  // once the module has the shaders.
  std::FILE* lines = std::tmpfile();
  ASSERT_NE(lines, nullptr);
  const LogSink savedSink = g_logSink;
  g_logSink.stream = lines;
  g_logSink.setColour = nullptr;
  EXPECT_FALSE(Dx11Handler::NewFrame());
  Dx11Handler::State().module = ProductResources();
  EXPECT_FALSE(Dx11Handler::NewFrame());
  g_logSink = savedSink;
  EXPECT_EQ(Dx11Handler::State().vertexShader, nullptr);
  EXPECT_EQ(At(ReadPixels(), 10, 10), kBluePixel);
  std::rewind(lines);
  char text[512] = {};
  const std::size_t length = std::fread(text, 1, sizeof text - 1, lines);
  std::fclose(lines);
  const std::string logged(text, length);
  EXPECT_EQ(
      logged.rfind("The overlay cannot draw and stays off, not tried again; the capture goes on: LastError 0x", 0), 0u)
      << logged;
  EXPECT_EQ(logged.find('\n'), logged.size() - 1) << "one line: " << logged;
}

TEST_F(Dx11HandlerTest, SolidRectangleCoversExactlyItsPixels) {
  DrawFrame([](ImDrawList* list) { list->AddRectFilled(ImVec2(8, 8), ImVec2(24, 40), IM_COL32(255, 0, 0, 255)); });
  ExpectPixels(ReadPixels(), {{8, 8, kRedPixel},
                              {23, 39, kRedPixel},
                              {16, 20, kRedPixel},
                              {7, 8, kBluePixel},
                              {8, 7, kBluePixel},
                              {24, 39, kBluePixel},
                              {23, 40, kBluePixel}});
}

TEST_F(Dx11HandlerTest, ClipRectangleBecomesATruncatedScissor) {
  DrawFrame([](ImDrawList* list) {
    list->PushClipRect(ImVec2(10.9f, 20.5f), ImVec2(30.9f, 40.0f));
    list->AddRectFilled(ImVec2(0, 0), ImVec2(64, 64), IM_COL32(0, 255, 0, 255));
    list->PopClipRect();
  });
  // Scissor (10, 20, 30, 40): columns 10 to 29 and rows 20 to 39.
  ExpectPixels(ReadPixels(), {{10, 20, kGreenPixel},
                              {29, 39, kGreenPixel},
                              {9, 25, kBluePixel},
                              {15, 19, kBluePixel},
                              {30, 25, kBluePixel},
                              {15, 40, kBluePixel}});
}

TEST_F(Dx11HandlerTest, TranslucentColourBlendsOverTheTarget) {
  DrawFrame([](ImDrawList* list) { list->AddRectFilled(ImVec2(0, 0), ImVec2(64, 64), IM_COL32(255, 0, 0, 128)); });
  const std::uint32_t pixel = At(ReadPixels(), 30, 30);
  const int red = static_cast<int>(pixel & 0xFF);
  const int blue = static_cast<int>((pixel >> 16) & 0xFF);
  const int alpha = static_cast<int>(pixel >> 24);
  EXPECT_NEAR(red, 128, 2);
  EXPECT_NEAR(blue, 127, 2);
  EXPECT_NEAR(alpha, 64, 2);  // 0.5 * (1 - 0.5)
}

TEST_F(Dx11HandlerTest, ProjectionReachesTheConstantBuffer) {
  DrawFrame([](ImDrawList*) {});
  ASSERT_NE(Dx11Handler::State().constantBuffer, nullptr);
  const std::vector<std::uint8_t> bytes = m_device.ReadBuffer(Dx11Handler::State().constantBuffer);
  float matrix[16];
  ASSERT_EQ(bytes.size(), sizeof matrix);
  std::memcpy(matrix, bytes.data(), sizeof matrix);
  const float expected[16] = {2.0f / 64, 0, 0, 0, 0, -2.0f / 64, 0, 0, 0, 0, 0.5f, 0, -1, 1, 0.5f, 1};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(matrix[k], expected[k]) << k;
}

// Draw data built by hand, so the totals are exactly what a test needs.
class HandMadeDrawData {
 public:
  explicit HandMadeDrawData(int vertexCount, int indexCount) : m_list(ImGui::GetDrawListSharedData()) {
    const ImDrawVert zero = {ImVec2(0, 0), ImVec2(0, 0), 0};
    m_list.VtxBuffer.resize(vertexCount, zero);
    m_list.IdxBuffer.resize(indexCount, 0);
    ImDrawCmd command;
    command.ClipRect = ImVec4(0, 0, kSize, kSize);
    command.TextureId = static_cast<ImTextureID>(Dx11Handler::State().fontTextureView);
    command.ElemCount = static_cast<unsigned>(indexCount);
    m_list.CmdBuffer.push_back(command);
    m_lists[0] = &m_list;
    m_data.Valid = true;
    m_data.CmdLists = m_lists;
    m_data.CmdListsCount = 1;
    m_data.TotalVtxCount = vertexCount;
    m_data.TotalIdxCount = indexCount;
    m_data.DisplayPos = ImVec2(0, 0);
    m_data.DisplaySize = ImVec2(kSize, kSize);
    m_data.FramebufferScale = ImVec2(1, 1);
  }
  ImDrawData* Get() { return &m_data; }

 private:
  ImDrawList m_list;
  ImDrawList* m_lists[1];
  ImDrawData m_data;
};

UINT ByteWidth(ID3D11Buffer* buffer) {
  D3D11_BUFFER_DESC desc = {};
  buffer->GetDesc(&desc);
  return desc.ByteWidth;
}

TEST_F(Dx11HandlerTest, BuffersGrowWithHeadroomOnlyWhenTheTotalExceedsThem) {
  ASSERT_TRUE(Dx11Handler::CreateDeviceObjects().Ok());
  HandMadeDrawData first(300, 900);
  Dx11Handler::RenderDrawData(first.Get());
  ASSERT_NE(Dx11Handler::State().vertexBuffer, nullptr);
  ASSERT_NE(Dx11Handler::State().indexBuffer, nullptr);
  EXPECT_EQ(Dx11Handler::State().vertexCapacity, 5300);
  EXPECT_EQ(Dx11Handler::State().indexCapacity, 10900);
  EXPECT_EQ(ByteWidth(Dx11Handler::State().vertexBuffer), 5300u * 20);
  EXPECT_EQ(ByteWidth(Dx11Handler::State().indexBuffer), 10900u * 2);

  // Totals equal to the capacities fit.
  ID3D11Buffer* vertexBuffer = Dx11Handler::State().vertexBuffer;
  ID3D11Buffer* indexBuffer = Dx11Handler::State().indexBuffer;
  HandMadeDrawData full(5300, 10899);
  Dx11Handler::RenderDrawData(full.Get());
  EXPECT_EQ(Dx11Handler::State().vertexBuffer, vertexBuffer);
  EXPECT_EQ(Dx11Handler::State().indexBuffer, indexBuffer);
  EXPECT_EQ(Dx11Handler::State().vertexCapacity, 5300);

  // One vertex more: a new vertex buffer with room for that total plus 5000.
  HandMadeDrawData more(5301, 10899);
  Dx11Handler::RenderDrawData(more.Get());
  EXPECT_EQ(Dx11Handler::State().vertexCapacity, 10301);
  EXPECT_EQ(ByteWidth(Dx11Handler::State().vertexBuffer), 10301u * 20);
  EXPECT_EQ(Dx11Handler::State().indexBuffer, indexBuffer);

  HandMadeDrawData moreIndices(10, 10902);  // a multiple of three, one past the capacity
  Dx11Handler::RenderDrawData(moreIndices.Get());
  EXPECT_EQ(Dx11Handler::State().indexCapacity, 20902);
  EXPECT_EQ(ByteWidth(Dx11Handler::State().indexBuffer), 20902u * 2);
  // Buffers never shrink.
  HandMadeDrawData small(3, 3);
  Dx11Handler::RenderDrawData(small.Get());
  EXPECT_EQ(Dx11Handler::State().vertexCapacity, 10301);
  EXPECT_EQ(Dx11Handler::State().indexCapacity, 20902);
}

TEST_F(Dx11HandlerTest, ListsShareTheBuffersAndCallbacksKeepTheirPlace) {
  static int s_callbacks = 0;
  static const ImDrawCmd* s_command = nullptr;
  s_callbacks = 0;
  DrawFrame([](ImDrawList* background) {
    // Foreground list: its own vertices start at 0 within the list.
    ImDrawList* foreground = ImGui::GetForegroundDrawList();
    background->AddRectFilled(ImVec2(0, 0), ImVec2(16, 16), IM_COL32(0, 255, 0, 255));
    // A callback between two rectangles of the same list.
    background->AddCallback(
        [](const ImDrawList*, const ImDrawCmd* command) {
          ++s_callbacks;
          s_command = command;
        },
        nullptr);
    background->AddRectFilled(ImVec2(16, 0), ImVec2(32, 16), IM_COL32(255, 0, 0, 255));
    foreground->AddRectFilled(ImVec2(0, 32), ImVec2(16, 48), IM_COL32(255, 0, 0, 255));
  });
  EXPECT_EQ(s_callbacks, 1);
  EXPECT_NE(s_command, nullptr);
  ExpectPixels(ReadPixels(), {{8, 8, kGreenPixel}, {24, 8, kRedPixel}, {8, 40, kRedPixel}, {40, 40, kBluePixel}});
}

// The pipeline state a game might have bound, read back in full.
struct PipelineSnapshot {
  UINT scissorCount = 16;
  D3D11_RECT scissors[16] = {};
  UINT viewportCount = 16;
  D3D11_VIEWPORT viewports[16] = {};
  ID3D11RasterizerState* rasterizer = nullptr;
  ID3D11BlendState* blend = nullptr;
  FLOAT blendFactor[4] = {};
  UINT sampleMask = 0;
  ID3D11DepthStencilState* depthStencil = nullptr;
  UINT stencilReference = 0;
  ID3D11ShaderResourceView* resource = nullptr;
  ID3D11SamplerState* sampler = nullptr;
  ID3D11PixelShader* pixelShader = nullptr;
  ID3D11VertexShader* vertexShader = nullptr;
  ID3D11Buffer* constantBuffer = nullptr;
  D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
  ID3D11Buffer* indexBuffer = nullptr;
  DXGI_FORMAT indexFormat = DXGI_FORMAT_UNKNOWN;
  UINT indexOffset = 0;
  ID3D11Buffer* vertexBuffer = nullptr;
  UINT stride = 0;
  UINT offset = 0;
  ID3D11InputLayout* layout = nullptr;

  explicit PipelineSnapshot(ID3D11DeviceContext* context) {
    context->RSGetScissorRects(&scissorCount, nullptr);
    context->RSGetScissorRects(&scissorCount, scissors);
    context->RSGetViewports(&viewportCount, nullptr);
    context->RSGetViewports(&viewportCount, viewports);
    context->RSGetState(&rasterizer);
    context->OMGetBlendState(&blend, blendFactor, &sampleMask);
    context->OMGetDepthStencilState(&depthStencil, &stencilReference);
    context->PSGetShaderResources(0, 1, &resource);
    context->PSGetSamplers(0, 1, &sampler);
    context->PSGetShader(&pixelShader, nullptr, nullptr);
    context->VSGetShader(&vertexShader, nullptr, nullptr);
    context->VSGetConstantBuffers(0, 1, &constantBuffer);
    context->IAGetPrimitiveTopology(&topology);
    context->IAGetIndexBuffer(&indexBuffer, &indexFormat, &indexOffset);
    context->IAGetVertexBuffers(0, 1, &vertexBuffer, &stride, &offset);
    context->IAGetInputLayout(&layout);
  }
  ~PipelineSnapshot() {
    IUnknown* objects[] = {rasterizer,   blend,          depthStencil, resource,     sampler, pixelShader,
                           vertexShader, constantBuffer, indexBuffer,  vertexBuffer, layout};
    for (IUnknown* object : objects) {
      if (object != nullptr) object->Release();
    }
  }
};

TEST_F(Dx11HandlerTest, GamePipelineStateAndReferenceCountsAreRestored) {
  ASSERT_TRUE(Dx11Handler::CreateDeviceObjects().Ok());
  // The game's state: distinct objects of every kind the overlay replaces.
  const D3D11_VIEWPORT viewports[2] = {{1, 2, 30, 40, 0.1f, 0.9f}, {5, 6, 20, 10, 0.0f, 0.5f}};
  const D3D11_RECT scissors[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  D3D11_RASTERIZER_DESC rasterizerDesc = {};
  rasterizerDesc.FillMode = D3D11_FILL_WIREFRAME;
  rasterizerDesc.CullMode = D3D11_CULL_FRONT;
  ComRef<ID3D11RasterizerState> rasterizer;
  ASSERT_EQ(Device()->CreateRasterizerState(&rasterizerDesc, rasterizer.Out()), S_OK);
  D3D11_BLEND_DESC blendDesc = {};
  blendDesc.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_RED;
  blendDesc.RenderTarget[0].SrcBlend = D3D11_BLEND_ONE;
  blendDesc.RenderTarget[0].DestBlend = D3D11_BLEND_ZERO;
  blendDesc.RenderTarget[0].BlendOp = D3D11_BLEND_OP_ADD;
  blendDesc.RenderTarget[0].SrcBlendAlpha = D3D11_BLEND_ONE;
  blendDesc.RenderTarget[0].DestBlendAlpha = D3D11_BLEND_ZERO;
  blendDesc.RenderTarget[0].BlendOpAlpha = D3D11_BLEND_OP_ADD;
  ComRef<ID3D11BlendState> blend;
  ASSERT_EQ(Device()->CreateBlendState(&blendDesc, blend.Out()), S_OK);
  D3D11_DEPTH_STENCIL_DESC depthDesc = {};
  depthDesc.DepthEnable = TRUE;
  depthDesc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
  depthDesc.DepthFunc = D3D11_COMPARISON_LESS;
  depthDesc.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
  depthDesc.BackFace = depthDesc.FrontFace;
  ComRef<ID3D11DepthStencilState> depth;
  ASSERT_EQ(Device()->CreateDepthStencilState(&depthDesc, depth.Out()), S_OK);
  const std::uint32_t texel = 0xFF00FFFFu;
  ID3D11Texture2D* texture =
      m_device.CreateTexture(DXGI_FORMAT_R8G8B8A8_UNORM, 1, 1, reinterpret_cast<const std::uint8_t*>(&texel), 4);
  ASSERT_NE(texture, nullptr);
  ComRef<ID3D11ShaderResourceView> resource;
  ASSERT_EQ(Device()->CreateShaderResourceView(texture, nullptr, resource.Out()), S_OK);
  D3D11_SAMPLER_DESC samplerDesc = {};
  samplerDesc.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
  samplerDesc.AddressU = samplerDesc.AddressV = samplerDesc.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
  samplerDesc.ComparisonFunc = D3D11_COMPARISON_NEVER;
  samplerDesc.MaxLOD = D3D11_FLOAT32_MAX;
  ComRef<ID3D11SamplerState> sampler;
  ASSERT_EQ(Device()->CreateSamplerState(&samplerDesc, sampler.Out()), S_OK);
  const HRSRC vsResource =
      FindResourceA(ProductResources(), MAKEINTRESOURCEA(Dx11Handler::OverlayVertexShader), MAKEINTRESOURCEA(10));
  const HRSRC psResource =
      FindResourceA(ProductResources(), MAKEINTRESOURCEA(Dx11Handler::OverlayPixelShader), MAKEINTRESOURCEA(10));
  const void* vsBytes = LockResource(LoadResource(ProductResources(), vsResource));
  const void* psBytes = LockResource(LoadResource(ProductResources(), psResource));
  ComRef<ID3D11VertexShader> vertexShader;
  ComRef<ID3D11PixelShader> pixelShader;
  ASSERT_EQ(Device()->CreateVertexShader(vsBytes, SizeofResource(ProductResources(), vsResource), nullptr,
                                         vertexShader.Out()),
            S_OK);
  ASSERT_EQ(
      Device()->CreatePixelShader(psBytes, SizeofResource(ProductResources(), psResource), nullptr, pixelShader.Out()),
      S_OK);
  const D3D11_INPUT_ELEMENT_DESC layoutDesc[] = {
      {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 4, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 20, D3D11_INPUT_PER_VERTEX_DATA, 0},
  };
  ComRef<ID3D11InputLayout> layout;
  ASSERT_EQ(
      Device()->CreateInputLayout(layoutDesc, 3, vsBytes, SizeofResource(ProductResources(), vsResource), layout.Out()),
      S_OK);
  D3D11_BUFFER_DESC bufferDesc = {};
  bufferDesc.ByteWidth = 256;
  bufferDesc.Usage = D3D11_USAGE_DEFAULT;
  bufferDesc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
  ComRef<ID3D11Buffer> constants;
  ASSERT_EQ(Device()->CreateBuffer(&bufferDesc, nullptr, constants.Out()), S_OK);
  bufferDesc.BindFlags = D3D11_BIND_INDEX_BUFFER;
  ComRef<ID3D11Buffer> indices;
  ASSERT_EQ(Device()->CreateBuffer(&bufferDesc, nullptr, indices.Out()), S_OK);
  bufferDesc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
  ComRef<ID3D11Buffer> vertices;
  ASSERT_EQ(Device()->CreateBuffer(&bufferDesc, nullptr, vertices.Out()), S_OK);

  ID3D11DeviceContext* context = Context();
  context->RSSetViewports(2, viewports);
  context->RSSetScissorRects(3, scissors);
  context->RSSetState(rasterizer.Get());
  const FLOAT factor[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  context->OMSetBlendState(blend.Get(), factor, 0x0000000Fu);
  context->OMSetDepthStencilState(depth.Get(), 7);
  ID3D11ShaderResourceView* resourceView = resource.Get();
  context->PSSetShaderResources(0, 1, &resourceView);
  ID3D11SamplerState* samplerState = sampler.Get();
  context->PSSetSamplers(0, 1, &samplerState);
  context->PSSetShader(pixelShader.Get(), nullptr, 0);
  context->VSSetShader(vertexShader.Get(), nullptr, 0);
  ID3D11Buffer* constantBuffer = constants.Get();
  context->VSSetConstantBuffers(0, 1, &constantBuffer);
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
  context->IASetIndexBuffer(indices.Get(), DXGI_FORMAT_R32_UINT, 4);
  ID3D11Buffer* vertexBuffer = vertices.Get();
  const UINT stride = 36;
  const UINT offset = 8;
  context->IASetVertexBuffers(0, 1, &vertexBuffer, &stride, &offset);
  context->IASetInputLayout(layout.Get());

  IUnknown* bound[] = {rasterizer.Get(), blend.Get(),       depth.Get(),        resource.Get(),
                       sampler.Get(),    pixelShader.Get(), vertexShader.Get(), constants.Get(),
                       indices.Get(),    vertices.Get(),    layout.Get()};
  std::vector<ULONG> countsBefore;
  for (IUnknown* object : bound) countsBefore.push_back(ReferenceCount(object));

  DrawFrame([](ImDrawList* list) { list->AddRectFilled(ImVec2(4, 4), ImVec2(20, 20), IM_COL32(255, 0, 0, 255)); });

  {
    const PipelineSnapshot after(context);
    ASSERT_EQ(after.viewportCount, 2u);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(std::memcmp(&after.viewports[i], &viewports[i], sizeof viewports[i]), 0) << i;
    ASSERT_EQ(after.scissorCount, 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(std::memcmp(&after.scissors[i], &scissors[i], sizeof scissors[i]), 0) << i;
    EXPECT_EQ(after.rasterizer, rasterizer.Get());
    EXPECT_EQ(after.blend, blend.Get());
    EXPECT_EQ(std::memcmp(after.blendFactor, factor, sizeof factor), 0);
    EXPECT_EQ(after.sampleMask, 0x0000000Fu);
    EXPECT_EQ(after.depthStencil, depth.Get());
    EXPECT_EQ(after.stencilReference, 7u);
    EXPECT_EQ(after.resource, resource.Get());
    EXPECT_EQ(after.sampler, sampler.Get());
    EXPECT_EQ(after.pixelShader, pixelShader.Get());
    EXPECT_EQ(after.vertexShader, vertexShader.Get());
    EXPECT_EQ(after.constantBuffer, constants.Get());
    EXPECT_EQ(after.topology, D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
    EXPECT_EQ(after.indexBuffer, indices.Get());
    EXPECT_EQ(after.indexFormat, DXGI_FORMAT_R32_UINT);
    EXPECT_EQ(after.indexOffset, 4u);
    EXPECT_EQ(after.vertexBuffer, vertices.Get());
    EXPECT_EQ(after.stride, 36u);
    EXPECT_EQ(after.offset, 8u);
    EXPECT_EQ(after.layout, layout.Get());
  }
  for (std::size_t i = 0; i < countsBefore.size(); ++i) EXPECT_EQ(ReferenceCount(bound[i]), countsBefore[i]) << i;
  // And the overlay did draw, with its own state.
  EXPECT_EQ(At(ReadPixels(), 10, 10), kRedPixel);
}

TEST_F(Dx11HandlerTest, EmptyStateIsPutBackEmpty) {
  ASSERT_TRUE(Dx11Handler::CreateDeviceObjects().Ok());
  Context()->ClearState();
  ID3D11RenderTargetView* view = m_targetView.Get();
  Context()->OMSetRenderTargets(1, &view, nullptr);
  DrawFrame([](ImDrawList*) {});  // no command lists worth drawing
  const PipelineSnapshot after(Context());
  EXPECT_EQ(after.viewportCount, 0u);
  EXPECT_EQ(after.scissorCount, 0u);
  EXPECT_EQ(after.rasterizer, nullptr);
  EXPECT_EQ(after.blend, nullptr);
  EXPECT_EQ(after.pixelShader, nullptr);
  EXPECT_EQ(after.vertexShader, nullptr);
  EXPECT_EQ(after.vertexBuffer, nullptr);
  EXPECT_EQ(after.layout, nullptr);
  EXPECT_EQ(after.resource, nullptr);
}

TEST_F(Dx11HandlerTest, InvalidatedObjectsAreRecreatedByTheNextFrame) {
  DrawFrame([](ImDrawList* list) { list->AddRectFilled(ImVec2(0, 0), ImVec2(8, 8), IM_COL32(255, 0, 0, 255)); });
  ASSERT_NE(Dx11Handler::State().vertexBuffer, nullptr);
  Dx11Handler::InvalidateDeviceObjects();
  EXPECT_EQ(Dx11Handler::State().fontSampler, nullptr);
  EXPECT_EQ(Dx11Handler::State().fontTextureView, nullptr);
  EXPECT_EQ(Dx11Handler::State().vertexBuffer, nullptr);
  EXPECT_EQ(Dx11Handler::State().indexBuffer, nullptr);
  EXPECT_EQ(Dx11Handler::State().vertexShader, nullptr);
  EXPECT_EQ(Dx11Handler::State().pixelShader, nullptr);
  EXPECT_EQ(Dx11Handler::State().inputLayout, nullptr);
  EXPECT_EQ(Dx11Handler::State().constantBuffer, nullptr);
  EXPECT_EQ(Dx11Handler::State().blendState, nullptr);
  EXPECT_EQ(Dx11Handler::State().rasterizerState, nullptr);
  EXPECT_EQ(Dx11Handler::State().depthStencilState, nullptr);
  EXPECT_EQ(ImGui::GetIO().Fonts->TexID, nullptr);

  DrawFrame([](ImDrawList* list) { list->AddRectFilled(ImVec2(32, 32), ImVec2(40, 40), IM_COL32(0, 255, 0, 255)); });
  ASSERT_NE(Dx11Handler::State().fontTextureView, nullptr);
  EXPECT_NE(Dx11Handler::State().fontSampler, nullptr);
  EXPECT_NE(Dx11Handler::State().vertexBuffer, nullptr);
  EXPECT_EQ(ImGui::GetIO().Fonts->TexID, static_cast<ImTextureID>(Dx11Handler::State().fontTextureView));
  EXPECT_EQ(At(ReadPixels(), 35, 35), kGreenPixel);
}

// With the game's swap chain, the overlay draws into its back buffer even
// when the game left no render target bound, puts that back, uses the back
// buffer's size, and holds nothing that would make ResizeBuffers fail.
std::vector<std::uint32_t> ReadBackBuffer(const D3DTestSwapChain& chain) {
  ComRef<ID3D11Texture2D> backBuffer;
  if (FAILED(chain.SwapChain()->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(backBuffer.Out())))) {
    return {};
  }
  D3D11_TEXTURE2D_DESC description;
  backBuffer.Get()->GetDesc(&description);
  description.Usage = D3D11_USAGE_STAGING;
  description.BindFlags = 0;
  description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  description.MiscFlags = 0;
  ComRef<ID3D11Texture2D> staging;
  if (FAILED(chain.Device()->CreateTexture2D(&description, nullptr, staging.Out()))) return {};
  chain.Context()->CopyResource(staging.Get(), backBuffer.Get());
  D3D11_MAPPED_SUBRESOURCE mapped;
  if (FAILED(chain.Context()->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) return {};
  std::vector<std::uint32_t> pixels(std::size_t{description.Width} * description.Height);
  for (UINT y = 0; y < description.Height; ++y) {
    std::memcpy(&pixels[std::size_t{y} * description.Width],
                static_cast<const std::uint8_t*>(mapped.pData) + y * mapped.RowPitch, description.Width * 4);
  }
  chain.Context()->Unmap(staging.Get(), 0);
  return pixels;
}

TEST(Dx11HandlerSwapChainTest, DrawsIntoTheBackBufferWithNothingBoundAndFollowsItsSize) {
  D3DTestSwapChain chain(DXGI_FORMAT_R8G8B8A8_UNORM, kSize, kSize, 1);
  ASSERT_TRUE(chain.Ok());
  ASSERT_TRUE(Dx11Handler::Init(nullptr, chain.Device(), chain.Context(), ProductResources()).Ok());
  ImGui::GetIO().IniFilename = nullptr;
  Dx11Handler::SetSwapChain(chain.SwapChain());
  ASSERT_TRUE(chain.Clear(kBlue));
  chain.Context()->ClearState();

  ASSERT_TRUE(Dx11Handler::NewFrame());
  EXPECT_EQ(ImGui::GetIO().DisplaySize.x, static_cast<float>(kSize));
  ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(8, 8), ImVec2(16, 16), IM_COL32(255, 0, 0, 255));
  ImGui::Render();
  Dx11Handler::RenderDrawData(ImGui::GetDrawData());

  ID3D11RenderTargetView* bound = nullptr;
  chain.Context()->OMGetRenderTargets(1, &bound, nullptr);
  EXPECT_EQ(bound, nullptr);
  if (bound != nullptr) bound->Release();
  const std::vector<std::uint32_t> pixels = ReadBackBuffer(chain);
  ASSERT_EQ(pixels.size(), std::size_t{kSize} * kSize);
  EXPECT_EQ(pixels[12 * kSize + 12], kRedPixel);
  EXPECT_EQ(pixels[30 * kSize + 30], kBluePixel);

  EXPECT_EQ(chain.SwapChain()->ResizeBuffers(0, 96, 48, DXGI_FORMAT_UNKNOWN, 0), S_OK);
  ASSERT_TRUE(Dx11Handler::NewFrame());
  EXPECT_EQ(ImGui::GetIO().DisplaySize.x, 96.0f);
  EXPECT_EQ(ImGui::GetIO().DisplaySize.y, 48.0f);
  ImGui::Render();
  Dx11Handler::RenderDrawData(ImGui::GetDrawData());
  ResetDx11Handler();
}

TEST(Dx11HandlerInitTest, NoDeviceMeansNoHandler) {
  // Neither is a system failure: no code, only the words.
  const Result started = Dx11Handler::Init(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(started.Text(), "taking the game's Direct3D device: no device");
  EXPECT_EQ(started.Code(), 0u);
  const Result created = Dx11Handler::CreateDeviceObjects();
  EXPECT_FALSE(created.Ok());
  EXPECT_EQ(created.Cause(), "no device");
  ResetDx11Handler();
}

}  // namespace
