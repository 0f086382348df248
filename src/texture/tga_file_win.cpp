#include "texture/tga_file_win.h"

#include <windows.h>

#include <string>
#include <string_view>

#include "capture/capture_files.h"
#include "texture/tga_encoder.h"

namespace {

TextureResult LastErrorResult() {
  const DWORD error = GetLastError();
  return error == 0 ? static_cast<TextureResult>(E_FAIL) : static_cast<TextureResult>(HRESULT_FROM_WIN32(error));
}

TextureResult WriteToFile(void* context, const std::uint8_t* bytes, std::size_t size) {
  // A short write is followed by another for the rest: that one fails with
  // the real cause (a full disk, usually). One that writes nothing without
  // an error is a full disk all the same.
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(static_cast<HANDLE>(context), bytes, static_cast<DWORD>(size), &written, nullptr)) {
      return LastErrorResult();
    }
    if (written == 0) {
      SetLastError(ERROR_DISK_FULL);
      return static_cast<TextureResult>(HRESULT_FROM_WIN32(ERROR_DISK_FULL));
    }
    bytes += written;
    size -= written;
  }
  return kTextureOk;
}

}  // namespace

TextureResult SaveToTgaFile(const ImageView& image, const wchar_t* path) {
  if (path == nullptr) return static_cast<TextureResult>(E_POINTER);
  TgaEncoder encoder;
  const TextureResult begun = encoder.Begin(image);
  if (begun != kTextureOk) return begun;

  std::wstring temporary = path;
  for (const char c : std::string_view(kPartialSuffix)) temporary.push_back(static_cast<wchar_t>(c));
  HANDLE file =
      CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastErrorResult();
  TextureResult result = WriteTga(image, {&WriteToFile, file});
  // On disk before it takes its final name: after a power cut a tile's name
  // never holds a short file.
  if (result == kTextureOk && !FlushFileBuffers(file)) result = LastErrorResult();
  if (!CloseHandle(file) && result == kTextureOk) result = LastErrorResult();
  if (result == kTextureOk && !MoveFileExW(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING)) {
    result = LastErrorResult();
  }
  if (result != kTextureOk) {
    // The caller's log line wants the failure's error, not the clean-up's.
    const DWORD error = GetLastError();
    DeleteFileW(temporary.c_str());
    SetLastError(error);
  }
  return result;
}
