/*
 * Fills the default g_platform table for the native builds and tests: no keys down, no console or
 * COM, every memory protection and access granted, any copy allowed and no worker threads. File
 * work goes through std::filesystem and C stdio, with each failure turned into one of the Windows
 * codes of error_words, so the platform-free code gets the same failure words on every build.
 * Signals are heap atomics that WaitForFlag polls. SystemFailure builds every failure Result from
 * a code and the step being done.
 */
#include "base/platform.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

namespace {

bool NoKeyDown(int) { return false; }

void SleepFor(std::uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void NoConsole() {}

Result NoCom() { return Result(); }

// Paths are written with Windows separators; natively they become '/'.
std::string NativePath(const char* path) {
  std::string native = path;
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}

// Rebuilds the CreateDirectory failures by hand: an existing entry of any kind is
// kErrorAlreadyExists, a parent that is not a folder is kErrorPathNotFound; a name with no parent
// part skips that check.
std::uint32_t CreateFolderError(const std::filesystem::path& folder) {
  std::error_code error;
  if (std::filesystem::exists(folder, error)) return kErrorAlreadyExists;
  if (folder.has_parent_path() && !std::filesystem::is_directory(folder.parent_path(), error)) {
    return kErrorPathNotFound;
  }
  // False without an error means an entry appeared in between; any reported error is given as
  // access denied.
  if (!std::filesystem::create_directory(folder, error)) return error ? kErrorAccessDenied : kErrorAlreadyExists;
  return 0;
}

Result CreateFolder(const char* path) {
  const std::uint32_t error = CreateFolderError(NativePath(path));
  return error == 0 ? Result() : SystemFailure(error, "creating the folder", path);
}

// Grants every change and reports the requested protection as the previous one, so restoring it
// later writes the same value.
Result AllowProtection(game::Address, std::uint32_t, std::uint32_t protection, std::uint32_t* previous) {
  if (previous != nullptr) *previous = protection;
  return Result();
}

bool WholeRange(game::Address* begin, game::Address* end) {
  *begin = 0;
  *end = 0xFFFFFFFFu;
  return true;
}

bool AllAccess(game::Address, MemoryAccess* access) {
  access->readable = true;
  access->executable = true;
  return true;
}

bool AnyCopy() { return true; }

// Only a missing path and a full disk keep codes of their own; every other error becomes access
// denied, which FatalWriteCause treats as fatal.
std::uint32_t ErrorOf(const std::error_code& error) {
  if (!error) return 0;
  if (error == std::errc::no_such_file_or_directory) return kErrorPathNotFound;
  if (error == std::errc::no_space_on_device) return kErrorDiskFull;
  return kErrorAccessDenied;
}

Result ReplaceFile(const char* from, const char* to) {
  std::error_code error;
  std::filesystem::rename(NativePath(from), NativePath(to), error);
  return error ? SystemFailure(ErrorOf(error), "renaming into", to) : Result();
}

Result RemoveFile(const char* path) {
  std::error_code error;
  // remove gives false with no error when nothing was there; that case is reported as file not
  // found.
  if (!std::filesystem::remove(NativePath(path), error) && !error)
    return SystemFailure(kErrorFileNotFound, "removing", path);
  return error ? SystemFailure(ErrorOf(error), "removing", path) : Result();
}

std::uint32_t ErrorOfErrno(int number) {
  switch (number) {
    case ENOENT:
    case ENOTDIR:
      return kErrorPathNotFound;
    case ENOSPC:
      return kErrorDiskFull;
    default:
      return kErrorAccessDenied;
  }
}

Result OpenFile(const char* path, const char* /*mode: "rb"*/, std::FILE** file) {
  *file = std::fopen(NativePath(path).c_str(), "rb");
  return *file != nullptr ? Result() : SystemFailure(ErrorOfErrno(errno), "opening", path);
}

Result CreateFileToWrite(const char* path, void** file) {
  std::FILE* opened = std::fopen(NativePath(path).c_str(), "wb");
  *file = opened;
  return opened != nullptr ? Result() : SystemFailure(ErrorOfErrno(errno), "creating", path);
}

Result WriteToFile(void* file, const char* path, const void* bytes, std::size_t size) {
  // errno is cleared first so a value left by an earlier call is not taken as this write's cause.
  errno = 0;
  if (std::fwrite(bytes, 1, size, static_cast<std::FILE*>(file)) == size) return Result();
  // A short write with no error from the system is a full disk, its usual cause.
  return SystemFailure(errno != 0 ? ErrorOfErrno(errno) : kErrorDiskFull, "writing", path);
}

// This table also serves the Windows-side tests that do not install the
// Windows one, where the C runtime's flush to the disk is _commit.
int SyncToDisk(std::FILE* stream) {
#ifdef _WIN32
  return _commit(_fileno(stream));
#else
  return fsync(fileno(stream));
#endif
}

Result FlushFileToDisk(void* file, const char* path) {
  auto* stream = static_cast<std::FILE*>(file);
  // fflush only empties the stdio buffer; the sync then asks the system to put the data on the
  // disk, and either failing reports errno's cause.
  if (std::fflush(stream) != 0 || SyncToDisk(stream) != 0) return SystemFailure(ErrorOfErrno(errno), "flushing", path);
  return Result();
}

Result CloseFile(void* file, const char* path) {
  return std::fclose(static_cast<std::FILE*>(file)) == 0 ? Result()
                                                         : SystemFailure(ErrorOfErrno(errno), "closing", path);
}

Result ListFolder(const char* path, std::vector<std::string>* names) {
  std::error_code error;
  names->clear();
  // A folder that cannot be opened leaves the loop with nothing and `error` set; on any error the
  // list is cleared, so the caller gets every name or none.
  for (const auto& entry : std::filesystem::directory_iterator(NativePath(path), error)) {
    names->push_back(entry.path().filename().string());
  }
  if (!error) return Result();
  names->clear();
  return SystemFailure(ErrorOf(error), "listing the folder", path);
}

Result ListFolderTimes(const char* path, std::vector<FolderEntry>* entries) {
  std::error_code error;
  entries->clear();
  for (const auto& entry : std::filesystem::directory_iterator(NativePath(path), error)) {
    std::error_code timeError;
    const auto ticks = static_cast<std::int64_t>(entry.last_write_time(timeError).time_since_epoch().count());
    // Signed ticks to unsigned ones in the same order.
    const std::uint64_t modified = timeError ? 0 : static_cast<std::uint64_t>(ticks) ^ (std::uint64_t{1} << 63);
    entries->push_back({entry.path().filename().string(), modified});
  }
  if (!error) return Result();
  entries->clear();
  return SystemFailure(ErrorOf(error), "listing the folder", path);
}

std::uint64_t FreeDiskBytes(const char* path) {
  std::error_code error;
  const std::filesystem::space_info space = std::filesystem::space(NativePath(path), error);
  // A failed query gives the largest possible count, so a comparison against any needed size finds
  // room enough.
  return error ? ~std::uint64_t{0} : static_cast<std::uint64_t>(space.available);
}

bool GameInFront() { return true; }

// Each signal is an atomic flag on the heap, owned by the caller until DeleteFlag.
void* NewFlagSignal() { return new std::atomic<bool>(false); }

void RaiseFlag(void* signal) {
  if (signal != nullptr) static_cast<std::atomic<bool>*>(signal)->store(true, std::memory_order_release);
}

// Polls, as the DLL's toolchain has no std::condition_variable; this table
// serves the native builds, and the game's own installs an event instead.
bool WaitForFlag(void* signal, std::uint32_t timeoutMilliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  for (;;) {
    // exchange clears the flag as it is taken, so one raise ends one wait; a raise before the wait
    // is kept, and several raises collapse into one.
    if (signal != nullptr && static_cast<std::atomic<bool>*>(signal)->exchange(false, std::memory_order_acq_rel)) {
      return true;
    }
    // With a timeout of 0 the flag is checked exactly once.
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void DeleteFlag(void* signal) { delete static_cast<std::atomic<bool>*>(signal); }

// No threads here: startThread gives a null handle, and joinThread ignores whatever it is handed.
void* NoThread(void (*)(void*), void*) { return nullptr; }

void NoJoin(void*) {}

}  // namespace

// Designated initializers must follow the order in which Platform declares its members.
Platform g_platform = {
    .keyDown = &NoKeyDown,
    .sleepMilliseconds = &SleepFor,
    .openConsole = &NoConsole,
    .initializeCom = &NoCom,
    .createDirectory = &CreateFolder,
    .protectMemory = &AllowProtection,
    .openFile = &OpenFile,
    .mainImage = &WholeRange,
    .queryAccess = &AllAccess,
    .claimInstance = &AnyCopy,
    .replaceFile = &ReplaceFile,
    .createFileToWrite = &CreateFileToWrite,
    .writeToFile = &WriteToFile,
    .flushFileToDisk = &FlushFileToDisk,
    .closeFile = &CloseFile,
    .errorText = &SystemErrorText,
    .removeFile = &RemoveFile,
    .listFolder = &ListFolder,
    .listFolderTimes = &ListFolderTimes,
    .freeDiskBytes = &FreeDiskBytes,
    .gameHasFocus = &GameInFront,
    .createSignal = &NewFlagSignal,
    .raiseSignal = &RaiseFlag,
    .waitSignal = &WaitForFlag,
    .closeSignal = &DeleteFlag,
    .startThread = &NoThread,
    .joinThread = &NoJoin,
};

// errorText is read at each call, so a table installed later changes the words of every failure
// after that.
Result SystemFailure(std::uint32_t systemError, std::string step) {
  return Result::Failure(CodeKind::kSystemError, systemError, std::move(step), g_platform.errorText(systemError));
}

// E.g. (3, "creating the folder", "maps\a") gives the step text: creating the folder "maps\a".
Result SystemFailure(std::uint32_t systemError, const char* doing, const char* path) {
  return SystemFailure(systemError, std::string(doing) + " \"" + path + "\"");
}
