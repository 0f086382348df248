/*
 * Takes one Present's back buffer and copies parts of it into a staging slot: its centred square
 * for a tile, or listed whole rows for the frame probe. TakeBackBuffer fills the BackBufferFrame
 * that both copy functions read. Each copy checks the frame with FrameFits, sizes the slot with
 * Prepare, resolves a multisampled frame into the caller's kept texture through SingleSampled, and
 * issues CopySubresourceRegion. It then calls slot.EndCopy, so the slot's query follows the
 * copies.
 */
#include "readback/back_buffer_square_win.h"

#include <string>

#include "readback/frame_probe.h"
#include "texture/dxgi_format.h"
#include "texture/gpu_result.h"
#include "texture/image.h"
#include "texture/texture_codes.h"

Result TakeBackBuffer(IDXGISwapChain* swapChain, ID3D11Device* device, ID3D11DeviceContext* context,
                      BackBufferFrame* frame) {
  constexpr const char* kStep = "getting the back buffer";
  if (swapChain == nullptr || device == nullptr || context == nullptr) {
    return GpuFailure(static_cast<std::uint32_t>(E_POINTER), kStep);
  }
  const HRESULT result = swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), frame->texture.OutVoid());
  if (FAILED(result)) return GpuFailure(static_cast<std::uint32_t>(result), kStep);
  // A success that still yields no texture is refused, so the copies never reach a null texture.
  if (!frame->texture) return GpuFailure(static_cast<std::uint32_t>(E_POINTER), kStep);
  frame->texture->GetDesc(&frame->description);
  // These are plain pointers, not counted references, so the frame is usable only while the
  // caller's device and context live.
  frame->device = device;
  frame->context = context;
  return {};
}

namespace {

// The frame with one sample per pixel: the back buffer itself, or, when it
// is multisampled, `resolved` (made again when the device, size or format
// changes) with the frame resolved into it. Null, with the failure, when
// that texture could not be made.
ID3D11Texture2D* SingleSampled(const BackBufferFrame& frame, ComRef<ID3D11Texture2D>& resolved, Result* failure) {
  const D3D11_TEXTURE2D_DESC& description = frame.description;
  // A frame with one sample (or a count of 0) is copied straight from the back buffer, with no
  // resolve.
  if (description.SampleDesc.Count <= 1) return frame.texture.Get();
  D3D11_TEXTURE2D_DESC resolvedDescription{};
  ComRef<ID3D11Device> owner;
  if (resolved) {
    resolved->GetDesc(&resolvedDescription);
    resolved->GetDevice(owner.Out());
  }
  // The kept texture is reused only when it came from this device with the same size and format; a
  // new device or a resize, such as 1920x1080 to 2560x1440, makes it again.
  if (!resolved || owner.Get() != frame.device || resolvedDescription.Width != description.Width ||
      resolvedDescription.Height != description.Height || resolvedDescription.Format != description.Format) {
    resolvedDescription = description;
    resolvedDescription.MipLevels = 1;
    resolvedDescription.ArraySize = 1;
    // ResolveSubresource writes into a single-sampled texture of the same format, so only the
    // sample count, mips, usage and flags change from the frame's description.
    resolvedDescription.SampleDesc = {1, 0};
    resolvedDescription.Usage = D3D11_USAGE_DEFAULT;
    resolvedDescription.BindFlags = 0;
    resolvedDescription.CPUAccessFlags = 0;
    resolvedDescription.MiscFlags = 0;
    // The old texture is dropped before creating a new one, so on failure `resolved` stays empty
    // and the next call tries again.
    resolved.Reset();
    const HRESULT created = frame.device->CreateTexture2D(&resolvedDescription, nullptr, resolved.Out());
    if (FAILED(created)) {
      *failure = GpuFailure(static_cast<std::uint32_t>(created), "creating the texture to resolve into");
      return nullptr;
    }
  }
  // The resolve runs on every call, even when the texture is reused, because the back buffer's
  // contents change with each Present.
  frame.context->ResolveSubresource(resolved.Get(), 0, frame.texture.Get(), 0, description.Format);
  return resolved.Get();
}

}  // namespace

namespace {

constexpr const char* kSquareStep = "copying the frame's centred square";

// Why the frame gives no square (or rows), or success.
Result FrameFits(const D3D11_TEXTURE2D_DESC& description) {
  // A format without a known pixel size is refused, because the readback could not step through
  // its pixels.
  if (BitsPerPixel(description.Format) == 0) {
    return Result::Failure(CodeKind::kHresult, kTextureNotSupported, kSquareStep,
                           "the frame's format " + std::to_string(description.Format) + " has no known size per pixel");
  }
  // The square's side is the frame's height, so the frame must be at least as wide as it is high
  // and not zero high; a 1080x1920 portrait frame fails here.
  if (description.Width < description.Height || description.Height == 0) {
    return Result::Failure(CodeKind::kHresult, kTextureInvalidArgument, kSquareStep,
                           "the frame (" + std::to_string(description.Width) + " x " +
                               std::to_string(description.Height) + ") is higher than wide, or empty");
  }
  return {};
}

}  // namespace

Result CopyCentredSquare(const BackBufferFrame& frame, ComRef<ID3D11Texture2D>& resolved, StagingSlot& slot) {
  const D3D11_TEXTURE2D_DESC& description = frame.description;
  Result result = FrameFits(description);
  if (!result.Ok()) return result;
  const PixelRect square = CentredSquare(description.Width, description.Height);
  const UINT side = square.width;
  // The slot is prepared before any resolve, so a failed Prepare costs no GPU work.
  result = slot.Prepare(frame.device, side, side, description.Format);
  if (!result.Ok()) return result;
  ID3D11Texture2D* source = SingleSampled(frame, resolved, &result);
  if (source == nullptr) return result;
  // The box's right and bottom are exclusive, hence x + side; front 0 and back 1 select the single
  // depth slice.
  const D3D11_BOX box{square.x, square.y, 0, square.x + side, square.y + side, 1};
  frame.context->CopySubresourceRegion(slot.Texture(), 0, 0, 0, 0, source, 0, &box);
  slot.EndCopy(frame.context);
  // Here `result` is still the Ok result from Prepare, because SingleSampled writes it only on
  // failure.
  return result;
}

Result CopyFrameRows(const BackBufferFrame& frame, const std::vector<std::uint32_t>& rows,
                     ComRef<ID3D11Texture2D>& resolved, StagingSlot& slot) {
  const D3D11_TEXTURE2D_DESC& description = frame.description;
  Result result = FrameFits(description);
  if (!result.Ok()) return result;
  // An empty list would otherwise ask Prepare for a staging texture of height 0.
  if (rows.empty()) {
    return Result::Failure(CodeKind::kHresult, kTextureInvalidArgument, kSquareStep, "no rows to sample");
  }
  // Every row is checked before anything is made or copied, so one bad row leaves the slot and
  // `resolved` untouched.
  for (std::uint32_t row : rows) {
    if (row >= description.Height) {
      return Result::Failure(CodeKind::kHresult, kTextureInvalidArgument, kSquareStep,
                             "row " + std::to_string(row) + " is outside the frame");
    }
  }
  // The slot is as wide as the frame and has one row per listed row; rows {10, 500, 900} of a
  // 1920-wide frame give a 1920x3 slot.
  result = slot.Prepare(frame.device, description.Width, static_cast<UINT>(rows.size()), description.Format);
  if (!result.Ok()) return result;
  ID3D11Texture2D* source = SingleSampled(frame, resolved, &result);
  if (source == nullptr) return result;
  for (UINT line = 0; line < rows.size(); ++line) {
    // Listed row `line` lands on slot row `line`, so the slot keeps the list's order.
    const D3D11_BOX box{0, rows[line], 0, description.Width, rows[line] + 1, 1};
    frame.context->CopySubresourceRegion(slot.Texture(), 0, 0, line, 0, source, 0, &box);
  }
  slot.EndCopy(frame.context);
  return result;
}
