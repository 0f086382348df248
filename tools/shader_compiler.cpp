// Build-time tool: compiles HLSL sources to shader bytecode with D3DCompile.
//   shader_compiler <target> <source.hlsl> <output> [<target> <source> <output> ...]
// Each source's entry point is "main". Exits non-zero, with the compiler's
// messages, when any source fails; a failed output is not left behind.
#include <d3dcompiler.h>
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

// Appends the whole file to bytes. It returns false if the file cannot be opened or if a read
// error, rather than the end of the file, stopped fread.
bool ReadFile(const char* path, std::vector<char>* bytes) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes->insert(bytes->end(), buffer, buffer + got);
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

bool WriteFile(const char* path, const void* data, std::size_t size) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  // fclose is checked as well, since buffered bytes may only reach the file when it is closed.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    std::remove(path);
    return false;
  }
  return true;
}

bool Compile(const char* target, const char* sourcePath, const char* outputPath) {
  std::vector<char> source;
  if (!ReadFile(sourcePath, &source)) {
    std::fprintf(stderr, "shader_compiler: cannot read %s\n", sourcePath);
    return false;
  }
  ID3DBlob* code = nullptr;
  ID3DBlob* messages = nullptr;
  // The source path is passed as the source name so that compiler messages name the file. No
  // macros or include handler are passed.
  const HRESULT result = D3DCompile(source.data(), source.size(), sourcePath, nullptr, nullptr, "main", target,
                                    D3DCOMPILE_ENABLE_STRICTNESS | D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &code, &messages);
  // Messages are printed even when compilation succeeds, since they can carry warnings. The blob's
  // size bounds the print, so no terminator is relied on.
  if (messages != nullptr) {
    std::fprintf(stderr, "%.*s", static_cast<int>(messages->GetBufferSize()),
                 static_cast<const char*>(messages->GetBufferPointer()));
    messages->Release();
  }
  // A success code that comes without a code blob still counts as a failure.
  if (FAILED(result) || code == nullptr) {
    std::fprintf(stderr, "shader_compiler: %s (%s) failed, result 0x%lX\n", sourcePath, target,
                 static_cast<unsigned long>(result));
    if (code != nullptr) code->Release();
    return false;
  }
  const bool written = WriteFile(outputPath, code->GetBufferPointer(), code->GetBufferSize());
  if (!written) std::fprintf(stderr, "shader_compiler: cannot write %s\n", outputPath);
  code->Release();
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  // Arguments come in triples after the program name: argc 4 means one shader and 7 means two.
  // Counts such as 5 or 6 leave a remainder and are refused with exit code 2.
  if (argc < 4 || (argc - 1) % 3 != 0) {
    std::fprintf(stderr, "usage: shader_compiler <target> <source> <output> [...]\n");
    return 2;
  }
  for (int i = 1; i < argc; i += 3) {
    // The first failing shader ends the run with exit code 1, and the remaining triples are not
    // compiled.
    if (!Compile(argv[i], argv[i + 1], argv[i + 2])) return 1;
  }
  return 0;
}
