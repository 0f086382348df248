#pragma once
// Shader bytecode for stages Wine's shader compiler cannot build (geometry,
// hull, domain), assembled by hand as test data: each is the smallest
// program of its stage, and none of them lets anything through.
#include <cstdint>
#include <vector>

namespace sim {

// A geometry shader taking triangles and emitting none: whatever is drawn
// through it never reaches the screen.
std::vector<std::uint8_t> GeometryShaderEmittingNothing();
// A hull shader with triangle patches of three control points and no patch
// constant phase, and the domain shader that goes with it.
std::vector<std::uint8_t> HullShaderForTriangles();
std::vector<std::uint8_t> DomainShaderForTriangles();

}  // namespace sim
