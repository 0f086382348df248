// Timing harness (not a test): the CPU time the overlay's Direct3D 11
// renderer takes per frame under Wine, for a panel-sized GUI frame drawn into
// an off-screen target. Prints figures; asserts nothing.
//   overlay_frame_timing [frames] [empty]
#include <imgui.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "overlay/dx11_handler_win.h"
#include "support/dx11_handler_reset.h"
#include "texture/com_ref_win.h"
#include "texture/d3d_test_device.h"

namespace {

// Turns two counter readings into seconds; for example 30000 ticks at a frequency of 10,000,000
// gives 0.003 s.
double Seconds(LARGE_INTEGER from, LARGE_INTEGER to, LARGE_INTEGER frequency) {
  return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Adds the thread's kernel and user times, which come in 100-ns units, and scales by 1e-7; for
// example 25,000 units is 2.5 ms.
double ThreadCpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  auto value = [](FILETIME t) { return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return static_cast<double>(value(kernel) + value(user)) * 1e-7;
}

// The control panel's widgets, bound to local values (this program has no game).
void PanelLikeWindow() {
  // These are static so the values the widgets edit persist from frame to frame, as settings bound
  // to real state would.
  static float speed = 100.0f, height = 10.0f, orthoSize = 500.0f, cellSize = 500.0f;
  static int levels = 1;
  static bool fog = false;
  ImGui::SetNextWindowSize(ImVec2(300.0f, 400.0f), ImGuiCond_Always);
  ImGui::Begin("Vantorel");
  ImGui::InputFloat("Camera Speed", &speed, 1.0f, 0.0f, "%.2f");
  ImGui::InputFloat("Camera Height", &height, 5.0f, 0.0f, "%.0f");
  ImGui::InputFloat("OrthoView Size", &orthoSize, 1.0f, 2.0f, "%.0f");
  ImGui::InputFloat("Resolution", &cellSize, 1.0f, 2.0f, "%.0f");
  ImGui::InputInt("Level count", &levels, 1, 0);
  ImGui::Checkbox("Disable fog", &fog);
  ImGui::Text("Click screen-to-world");
  ImGui::Text("X: %.2f", 1234.5f);
  ImGui::Text("Y: %.2f", -987.25f);
  ImGui::Text("Drag screen-to-world");
  ImGui::Text("X: %.2f", 4321.0f);
  ImGui::Text("Y: %.2f", -12.75f);
  ImGui::Button("Generate minimap", ImVec2(120.0f, 30.0f));
  ImGui::End();
}

}  // namespace

int main(int argc, char** argv) {
  // The count is at least 10, and a non-numeric argument gives atoi 0 and so 10; with no argument
  // the count is 600.
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;
  // "empty": GUI frames without any window, so only the fixed work of a frame
  // (buffer maps, projection, state save, set and restore) is timed.
  const bool empty = argc > 2 && std::string(argv[2]) == "empty";
  D3DTestDevice device;
  if (!device.Ok()) {
    std::fprintf(stderr, "no Direct3D 11 device\n");
    return 1;
  }
  char path[MAX_PATH];
  // GetModuleFileNameA returns the length it wrote, so the string holds exactly the path; the
  // resize keeps everything up to the last separator, and with no separator npos + 1 wraps to 0,
  // which leaves the string empty.
  std::string folder(path, GetModuleFileNameA(nullptr, path, MAX_PATH));
  folder.resize(folder.find_last_of("\\/") + 1);
  // The library is mapped as a data file and image resource, so none of its code runs; it only
  // serves as the module handed to Init.
  const HMODULE product = LoadLibraryExA((folder + "vantorel.dll").c_str(), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  // The window argument is null because this program has none.
  if (product == nullptr || !Dx11Handler::Init(nullptr, device.Device(), device.Context(), product).Ok()) {
    std::fprintf(stderr, "cannot set up the handler (vantorel.dll next to this program?)\n");
    return 1;
  }
  ImGuiIO& io = ImGui::GetIO();
  // With no ini file, runs neither read nor save the window layout, so every run starts alike.
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1920.0f, 1080.0f);

  ComRef<ID3D11Texture2D> texture;
  ComRef<ID3D11RenderTargetView> view;
  if (!device.CreateRenderTarget(DXGI_FORMAT_R8G8B8A8_UNORM, 1920, 1080, &texture, &view)) {
    std::fprintf(stderr, "cannot create the target\n");
    return 1;
  }
  ID3D11RenderTargetView* targetView = view.Get();
  // RenderDrawData draws into whatever target is bound, so an off-screen target of the same 1920
  // by 1080 size as DisplaySize is bound once before the loop.
  device.Context()->OMSetRenderTargets(1, &targetView, nullptr);

  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  std::vector<double> gui, render;
  double cpuGui = 0.0, cpuRender = 0.0;
  // Ten extra frames are run and then dropped at the continue, so exactly frames samples are
  // recorded.
  for (int i = 0; i < frames + 10; ++i) {
    // i % 200 moves x across 100 to 299, so the pointer keeps moving over the panel and hover work
    // is done in every frame.
    io.MousePos = ImVec2(100.0f + static_cast<float>(i % 200), 150.0f);  // hovering the panel
    LARGE_INTEGER start, built, drawn;
    const double cpu0 = ThreadCpuSeconds();
    QueryPerformanceCounter(&start);
    Dx11Handler::NewFrame();
    if (!empty) PanelLikeWindow();
    ImGui::Render();
    QueryPerformanceCounter(&built);
    const double cpu1 = ThreadCpuSeconds();
    Dx11Handler::RenderDrawData(ImGui::GetDrawData());
    QueryPerformanceCounter(&drawn);
    const double cpu2 = ThreadCpuSeconds();
    // The flush comes after the last counter reading, so submitting the GPU work is not counted.
    device.Context()->Flush();
    if (i < 10) continue;  // first frames create the device objects
    gui.push_back(Seconds(start, built, frequency));
    render.push_back(Seconds(built, drawn, frequency));
    cpuGui += cpu1 - cpu0;
    cpuRender += cpu2 - cpu1;
  }
  // Sorting lets plain indices act as percentiles: with 600 samples the median is element 300 and
  // the 95th percentile is element 570.
  std::sort(gui.begin(), gui.end());
  std::sort(render.begin(), render.end());
  // This is the last frame's draw data, which reports the vertex and index counts.
  const ImDrawData* data = ImGui::GetDrawData();
  std::printf("frames %d, %d vertices, %d indices, %d draw lists\n", frames, data->TotalVtxCount, data->TotalIdxCount,
              data->CmdListsCount);
  std::printf("GUI frame (NewFrame, widgets, Render): median %.1f us, 95th %.1f us, thread CPU mean %.1f us\n",
              gui[gui.size() / 2] * 1e6, gui[gui.size() * 95 / 100] * 1e6, cpuGui / frames * 1e6);
  std::printf("RenderDrawData (save, draw, restore): median %.1f us, 95th %.1f us, thread CPU mean %.1f us\n",
              render[render.size() / 2] * 1e6, render[render.size() * 95 / 100] * 1e6, cpuRender / frames * 1e6);
  // The handler's device objects and the GUI context are released before the process exits.
  ResetDx11Handler();
  return 0;
}
