/*
 * Turns a Direct3D or DXGI result code into words and wraps it in a Result. Known codes get fixed
 * phrases. Any other code is checked for a system error inside it before falling back to "unknown
 * result".
 */
#include "texture/gpu_result.h"

#include <utility>

#include "base/platform.h"

std::string GpuResultText(std::uint32_t result) {
  switch (result) {
    case 0x887A0001:
      return "an invalid call";
    case 0x887A0005:
      return "the device was removed";
    case 0x887A0006:
      return "the device hung";
    case 0x887A0007:
      return "the device was reset";
    case 0x887A000A:
      return "the GPU was still drawing";
    case 0x887A0020:
      return "the driver failed";
    case 0x80004001:
      return "not implemented";
    case 0x80004003:
      return "invalid pointer";
    case 0x80004005:
      return "unspecified failure";
    case 0x8007000E:
      return "out of memory";
    case 0x80070032:
      return "the format is not supported";
    case 0x80070057:
      return "an invalid argument";
    default:
      break;
  }
  // A non-zero system error extracted from the code means the platform can describe it; 0 means
  // the code has no system error inside it.
  const std::uint32_t systemError = SystemErrorInHresult(result);
  if (systemError != 0) return g_platform.errorText(systemError);
  return "unknown result";
}

Result GpuFailure(std::uint32_t result, std::string step) {
  // The code is tagged as an HRESULT kind, so the raw value and its words travel together.
  return Result::Failure(CodeKind::kHresult, result, std::move(step), GpuResultText(result));
}
