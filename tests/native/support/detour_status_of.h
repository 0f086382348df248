#pragma once
// The detour engine's status a Result carries, so tests compare statuses and
// a failure prints its code: kOk only for a success; a failure that wrongly
// carries kOk as its code reads as -1.
#include <cstdint>

#include "base/result.h"
#include "detour/detour_status.h"

inline std::int32_t StatusOf(const Result& result) {
  if (result.Ok()) return detour::kOk;
  return result.Code() == detour::kOk ? -1 : static_cast<std::int32_t>(result.Code());
}
