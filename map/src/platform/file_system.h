#pragma once
// The file-system calls of the map tool that differ between systems. Inside
// the tool a path is shown, written into the manifest and handed to libvips
// as text: on Linux a name is bytes and is carried as it is (PathText gives
// them unchanged; PrintableName escapes what is not UTF-8 when shown).
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/step_result.h"

namespace vmap {

// The longest file name, in bytes, that every system takes (NAME_MAX on
// Linux; 255 UTF-16 units on Windows, which never hold more than as many
// UTF-8 bytes).
constexpr std::size_t kMaxNameBytes = 255;

// The name of a file beside `name` that belongs to it: "." + name + tail,
// leaving `reserve` bytes free for what is added after (a unique suffix).
// A name too long for that keeps its first bytes (to a whole UTF-8
// character) and a hash of all of it, so it stays within kMaxNameBytes and
// still differs from every other name's.
std::string SiblingName(const std::string& name, const std::string& tail, std::size_t reserve = 0);

// A path as the text libvips and the messages take, and back.
std::string PathText(const std::filesystem::path& path);
std::filesystem::path PathFromText(std::string_view text);

// `name` (as PathText gives it) inside `folder`.
std::filesystem::path ChildPath(const std::filesystem::path& folder, std::string_view name);

// `path` made absolute, "." and ".." taken out, as the system reads it. On
// Windows a path given as \\?\... or \\server\share\... stays that form
// (mingw's std::filesystem makes \\?\C:\x into \?\C:\x on the current drive).
std::filesystem::path AbsolutePath(const std::filesystem::path& path);

// `path` absolute with its links resolved as far as it exists, the rest
// as given, for telling whether one path lies inside another. On Windows
// without the \\?\ prefix, so a path given with it compares with one given
// without.
std::filesystem::path ResolvedPath(const std::filesystem::path& path);

// Every listing, removal and rename of the tool goes through these: on
// Windows they call the wide API with \\?\ paths, since mingw's directory
// walk lists the current folder for a path past 260 characters.
enum class EntryKind { kFile, kFolder, kOther };
struct FolderEntry {
  std::string name;                    // as PathText gives it
  EntryKind kind = EntryKind::kOther;  // a link followed; kOther when it leads nowhere
  bool link = false;                   // the entry itself is a link (a junction on Windows)
  std::uintmax_t bytes = 0;            // a file's size
  std::string error;                   // why its kind could not be read, if it could not
};
// The entries of `folder` but "." and "..", in no set order; false with
// the cause in words.
bool ListFolder(const std::filesystem::path& folder, std::vector<FolderEntry>& entries, std::string& error);
// Removes `root` and all under it (a link itself, never what it leads to);
// true when nothing is left, also when there was nothing.
bool RemoveTree(const std::filesystem::path& root, std::string& error);
// Makes the folder `folder` (its parent must exist).
bool MakeFolder(const std::filesystem::path& folder, std::string& error);
// Renames a file or folder; a file at `to` is replaced.
bool RenameEntry(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);

// A fresh folder `folder`/`prefix`XXXXXX that no other process uses.
StepResult MakeUniqueFolder(const std::filesystem::path& folder, const std::string& prefix,
                            std::filesystem::path& made);

// Gives `root` and everything under it (links aside) the modes a folder or
// file the user made would get.
StepResult GiveDefaultModes(const std::filesystem::path& root);

// The file system and the mount a file (a link itself, not followed) lies
// on: a folder mounted or bind-mounted elsewhere differs from its parent.
struct MountId {
  std::uint64_t device = 0;
  std::uint64_t mount = 0;
  bool operator==(const MountId& other) const { return device == other.device && mount == other.mount; }
};
bool ReadMountId(const std::filesystem::path& path, MountId& id);

// fopen(path, "wb"): null with errno set on failure.
std::FILE* OpenFileToWrite(const std::filesystem::path& path);

// "YYYY-MM-DDThh:mm:ssZ"; empty when the time cannot be shown.
std::string UtcTimeText(std::time_t seconds);

// A name for `folder` that libvips can take while this lives: libvips needs
// file names in UTF-8, and a folder on Linux may be named in any bytes. The
// folder itself when its path is UTF-8; on Windows a \\?\ path without its
// prefix, since libvips joins names with a forward slash.
class LibraryFolder {
 public:
  explicit LibraryFolder(const std::filesystem::path& folder);
  ~LibraryFolder();
  LibraryFolder(const LibraryFolder&) = delete;
  LibraryFolder& operator=(const LibraryFolder&) = delete;

  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
  std::intptr_t m_handle = -1;  // held open while its other name is used
};

// A file read at any position; each reading thread opens its own.
class PositionedFile {
 public:
  PositionedFile() = default;
  ~PositionedFile();
  PositionedFile(const PositionedFile&) = delete;
  PositionedFile& operator=(const PositionedFile&) = delete;

  // False with the cause in words.
  bool Open(const std::filesystem::path& path, std::string& error);
  // Exactly `size` bytes from `offset`; false with the cause in words (a
  // file that ends before says it was cut short).
  bool ReadAt(void* data, std::size_t size, std::uint64_t offset, std::string& error);

 private:
  std::intptr_t m_handle = -1;  // the system's descriptor or handle
};

}  // namespace vmap
