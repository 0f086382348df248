#pragma once
// The few system services the platform-free code needs. The DLL points these
// at Windows (UseWindowsPlatform); native tests point them at fakes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/error_words.h"
#include "base/game_memory.h"
#include "base/result.h"

// Memory protection values, as Windows numbers them.
constexpr std::uint32_t kPageExecuteReadWrite = 0x40;

// What the library may do with a piece of memory.
struct MemoryAccess {
  bool readable = false;
  bool executable = false;
};

// One entry of a folder as listed: its name and when it was last written,
// in the system's own ticks (only their order means anything).
struct FolderEntry {
  std::string name;
  std::uint64_t modified = 0;
};

struct Platform {
  // Whether a key (Windows virtual-key code) is down at this moment.
  bool (*keyDown)(int virtualKey);
  void (*sleepMilliseconds)(std::uint32_t milliseconds);
  void (*openConsole)();
  // The calls below that give a Result make it right after the system call
  // failed: the code is the system error (an HRESULT for COM), the cause
  // the system's words (errorText), the step names the call and the path.
  // COM initialisation of the calling thread; anything but S_OK fails, S_FALSE
  // (already initialised) included.
  Result (*initializeCom)();
  // Creates one folder; an existing one fails with kErrorAlreadyExists.
  Result (*createDirectory)(const char* path);
  // Changes the protection of a range; a failure when refused.
  Result (*protectMemory)(game::Address address, std::uint32_t size, std::uint32_t protection, std::uint32_t* previous);
  // Opens a file to read, mode "rb" (paths separated by backslashes): the
  // library writes only through createFileToWrite. Other processes may
  // move, delete or write the file meanwhile. `*file` is null after a failure.
  Result (*openFile)(const char* path, const char* mode, std::FILE** file);
  // The game program's image in memory: its first address and the one just
  // past it. False when unknown.
  bool (*mainImage)(game::Address* begin, game::Address* end);
  // What committed memory at the address allows; false when nothing is
  // committed there.
  bool (*queryAccess)(game::Address address, MemoryAccess* access);
  // Claims the one running copy of the library in this process, whatever
  // its file name; false when another copy has claimed it already.
  bool (*claimInstance)();
  // Renames a file over another, replacing it (tried again for a while when
  // a reader holds the old one).
  Result (*replaceFile)(const char* from, const char* to);
  // A file written whole (capture_files/durable_file): created or emptied for
  // writing, others may only read it meanwhile; every byte written (a write
  // that takes nothing without an error is a full disk); flushed to the
  // disk; closed. `path` is the file's name, for the step of a failure.
  Result (*createFileToWrite)(const char* path, void** file);
  Result (*writeToFile)(void* file, const char* path, const void* bytes, std::size_t size);
  Result (*flushFileToDisk)(void* file, const char* path);
  Result (*closeFile)(void* file, const char* path);
  // A system error code in words, for log lines ("access is denied").
  std::string (*errorText)(std::uint32_t code);
  Result (*removeFile)(const char* path);
  // The names (not paths) of the entries of a folder; a failure (and no
  // names) when it cannot be read.
  Result (*listFolder)(const char* path, std::vector<std::string>* names);
  // The same with each entry's last write time, from the listing itself.
  Result (*listFolderTimes)(const char* path, std::vector<FolderEntry>* entries);
  // Bytes free to the caller on the drive of a path; all bits set when unknown.
  std::uint64_t (*freeDiskBytes)(const char* path);
  // Whether the window in front (the one the keyboard types into) belongs
  // to the game's process: keys count only then.
  bool (*gameHasFocus)();
  // A wake-up one thread waits for and another gives (an auto-reset event;
  // null when it cannot be made: then waiting only waits out its time).
  // waitSignal returns when raised (true) or when the time has passed
  // (false). closeSignal ends one once no thread uses it.
  void* (*createSignal)();
  void (*raiseSignal)(void* signal);
  bool (*waitSignal)(void* signal, std::uint32_t timeoutMilliseconds);
  void (*closeSignal)(void* signal);
  // A thread running body(argument) (CreateThread in the DLL, which has no
  // std::thread); null when none could be made. joinThread waits for it to
  // end and forgets it.
  void* (*startThread)(void (*body)(void* argument), void* argument);
  void (*joinThread)(void* thread);
};

// Starts out with portable defaults: no key is down, sleeping sleeps, a
// signal is a flag that waiting looks at every millisecond, folders
// are made and files opened with the C++ library (backslashes taken as
// separators), protection changes always succeed, the image is the whole
// 32-bit range, all memory is readable and executable, every copy may run,
// and the game has the focus; no thread can be started (tests that need one
// put their own).
extern Platform g_platform;

// The failure of a system call, its error read right after it: the code is
// the error, the cause its words (g_platform.errorText).
Result SystemFailure(std::uint32_t systemError, std::string step);
// The same for a call on a file or folder: the step is `doing "path"`.
Result SystemFailure(std::uint32_t systemError, const char* doing, const char* path);
