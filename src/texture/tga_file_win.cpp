#include "texture/tga_file_win.h"

#include <windows.h>

#include <memory>
#include <new>
#include <string>

#include "texture/tga_encoder.h"

namespace {

// Large writes are split so each call stays a plain buffered write.
constexpr std::size_t kLargestWrite = 16u * 1024u * 1024u;

TextureResult LastErrorResult() {
  const DWORD error = GetLastError();
  return error == 0 ? static_cast<TextureResult>(E_FAIL) : static_cast<TextureResult>(HRESULT_FROM_WIN32(error));
}

TextureResult WriteAll(HANDLE file, const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(size < kLargestWrite ? size : kLargestWrite);
    DWORD written = 0;
    if (!WriteFile(file, bytes, chunk, &written, nullptr)) return LastErrorResult();
    if (written != chunk) return static_cast<TextureResult>(HRESULT_FROM_WIN32(ERROR_WRITE_FAULT));
    bytes += chunk;
    size -= chunk;
  }
  return kTextureOk;
}

}  // namespace

TextureResult SaveToTgaFile(const ImageView& image, const wchar_t* path) {
  if (path == nullptr) return static_cast<TextureResult>(E_POINTER);
  TgaEncoder encoder;
  const TextureResult begun = encoder.Begin(image);
  if (begun != kTextureOk) return begun;

  // The whole file is encoded straight from the image's rows into one
  // buffer and written with one call.
  const std::size_t size = encoder.FileSize();
  std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[size]);
  if (bytes == nullptr) return kTextureOutOfMemory;
  encoder.WriteHeader(bytes.get());
  encoder.WriteRows(0, image.height, bytes.get() + sizeof(TgaHeader));

  const std::wstring temporary = std::wstring(path) + L".partial";
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastErrorResult();
  TextureResult result = WriteAll(file, bytes.get(), size);
  if (!CloseHandle(file) && result == kTextureOk) result = LastErrorResult();
  if (result == kTextureOk && !MoveFileExW(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING)) {
    result = LastErrorResult();
  }
  if (result != kTextureOk) {
    // Keep the failure's error code for the caller's log line.
    const DWORD error = GetLastError();
    DeleteFileW(temporary.c_str());
    SetLastError(error);
  }
  return result;
}
