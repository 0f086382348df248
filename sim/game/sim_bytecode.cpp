// A DXBC container is a header ("DXBC", a checksum, version 1, total size,
// chunk offsets) and chunks: the input, output and patch-constant signatures
// and the shader tokens. Wine ignores the checksum, so it is left zero.
#include "sim_bytecode.h"

#include <cstring>
#include <string>
#include <utility>

namespace sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

void PutWord(Bytes& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

struct SignatureElement {
  const char* name;
  std::uint32_t semanticIndex;
  std::uint32_t systemValue;  // 1 position, 13 triangle edge factor, 14 triangle inside factor
  std::uint32_t reg;
  std::uint8_t mask;
};

constexpr std::uint32_t kFloat32 = 3;

Bytes Signature(const std::vector<SignatureElement>& elements) {
  Bytes chunk;
  PutWord(chunk, static_cast<std::uint32_t>(elements.size()));
  PutWord(chunk, 8);  // where the elements start
  std::string names;
  const std::uint32_t namesStart = 8 + 24 * static_cast<std::uint32_t>(elements.size());
  for (const SignatureElement& element : elements) {
    PutWord(chunk, namesStart + static_cast<std::uint32_t>(names.size()));
    PutWord(chunk, element.semanticIndex);
    PutWord(chunk, element.systemValue);
    PutWord(chunk, kFloat32);
    PutWord(chunk, element.reg);
    PutWord(chunk, element.mask);  // mask, then the read-write mask and padding, all zero
    names += element.name;
    names += '\0';
  }
  chunk.insert(chunk.end(), names.begin(), names.end());
  while (chunk.size() % 4 != 0) chunk.push_back(0);
  return chunk;
}

Bytes Program(std::vector<std::uint32_t> tokens) {
  tokens[1] = static_cast<std::uint32_t>(tokens.size());  // length in words
  Bytes chunk;
  for (std::uint32_t token : tokens) PutWord(chunk, token);
  return chunk;
}

Bytes Container(const std::vector<std::pair<const char*, Bytes>>& chunks) {
  Bytes blob = {'D', 'X', 'B', 'C'};
  for (int i = 0; i < 4; ++i) PutWord(blob, 0);  // checksum
  PutWord(blob, 1);
  PutWord(blob, 0);  // total size, below
  PutWord(blob, static_cast<std::uint32_t>(chunks.size()));
  std::uint32_t offset = 32 + 4 * static_cast<std::uint32_t>(chunks.size());
  for (const auto& chunk : chunks) {
    PutWord(blob, offset);
    offset += 8 + static_cast<std::uint32_t>(chunk.second.size());
  }
  for (const auto& chunk : chunks) {
    blob.insert(blob.end(), chunk.first, chunk.first + 4);
    PutWord(blob, static_cast<std::uint32_t>(chunk.second.size()));
    blob.insert(blob.end(), chunk.second.begin(), chunk.second.end());
  }
  const std::uint32_t total = static_cast<std::uint32_t>(blob.size());
  std::memcpy(&blob[24], &total, 4);
  return blob;
}

const std::vector<SignatureElement> kPosition = {{"SV_POSITION", 0, 1, 0, 0xF}};
const std::vector<SignatureElement> kTriangleFactors = {{"SV_TessFactor", 0, 13, 0, 0x1},
                                                        {"SV_TessFactor", 1, 13, 1, 0x1},
                                                        {"SV_TessFactor", 2, 13, 2, 0x1},
                                                        {"SV_InsideTessFactor", 0, 14, 3, 0x1}};

// Tokens: an opcode word holds the opcode in bits 0-10, its own fields from
// bit 11 and the instruction's length in words from bit 24.
constexpr std::uint32_t kRet = 0x0100003E;
constexpr std::uint32_t kDeclareOutputPosition[] = {0x04000067, 0x001020F2, 0, 1};  // dcl_output_siv o0.xyzw, position
constexpr std::uint32_t kDomainTriangle = 0x01001095;                               // dcl_tessellator_domain tri
constexpr std::uint32_t kInputControlPoints3 = 0x01001893;                          // dcl_input_control_point_count 3

}  // namespace

std::vector<std::uint8_t> GeometryShaderEmittingNothing() {
  const Bytes program = Program({
      0x00020040,
      0,           // gs_4_0
      0x0100185D,  // dcl_inputprimitive triangle
      0x0100285C,  // dcl_outputtopology trianglestrip
      0x0200005E,
      3,  // dcl_maxout 3
      kDeclareOutputPosition[0],
      kDeclareOutputPosition[1],
      kDeclareOutputPosition[2],
      kDeclareOutputPosition[3],
      kRet,
  });
  return Container({{"ISGN", Signature(kPosition)}, {"OSGN", Signature(kPosition)}, {"SHDR", program}});
}

std::vector<std::uint8_t> HullShaderForTriangles() {
  const Bytes program = Program({
      0x00030050, 0,         // hs_5_0
      0x01000071,            // hs_decls
      kInputControlPoints3,  //
      0x01001894,            // dcl_output_control_point_count 3
      kDomainTriangle,       //
      0x01000896,            // dcl_tessellator_partitioning integer
      0x01001897,            // dcl_tessellator_output_primitive triangle_cw
  });
  return Container({{"ISGN", Signature(kPosition)},
                    {"OSGN", Signature(kPosition)},
                    {"PCSG", Signature(kTriangleFactors)},
                    {"SHEX", program}});
}

std::vector<std::uint8_t> DomainShaderForTriangles() {
  const Bytes program = Program({
      0x00040050,
      0,  // ds_5_0
      kDomainTriangle,
      kInputControlPoints3,
      kDeclareOutputPosition[0],
      kDeclareOutputPosition[1],
      kDeclareOutputPosition[2],
      kDeclareOutputPosition[3],
      kRet,
  });
  return Container({{"ISGN", Signature(kPosition)},
                    {"PCSG", Signature(kTriangleFactors)},
                    {"OSGN", Signature(kPosition)},
                    {"SHEX", program}});
}

}  // namespace sim
