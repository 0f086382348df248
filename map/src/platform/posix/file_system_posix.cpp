/*
 * Carries paths on Linux as raw bytes and wraps std::filesystem calls in error_code forms that
 * hand back the error's message or a StepResult. mkdtemp and chmod make the build folder and widen
 * its modes. statx reads a file's mount identity. Plain descriptors name a non-UTF-8 folder for
 * libvips and serve reads at a position.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/utf8_text.h"

namespace vmap {
namespace fs = std::filesystem;

std::string PathText(const fs::path& path) { return path.string(); }

fs::path PathFromText(std::string_view text) { return fs::path(std::string(text)); }

fs::path ChildPath(const fs::path& folder, std::string_view name) { return folder / std::string(name); }

fs::path AbsolutePath(const fs::path& path) { return fs::absolute(path).lexically_normal(); }

fs::path ResolvedPath(const fs::path& path) {
  std::error_code code;
  const fs::path resolved = fs::weakly_canonical(fs::absolute(path), code);
  // Links are followed as far as the path exists and the rest is kept as given; on any error the
  // result is an empty path.
  return code ? fs::path() : resolved;
}

bool ListFolder(const fs::path& folder, std::vector<FolderEntry>& entries, std::string& error) {
  entries.clear();
  std::error_code code;
  fs::directory_iterator iterator(folder, code);
  // Stops at the first listing error and returns false, though the entries read before it stay in
  // `entries`.
  for (; !code && iterator != fs::directory_iterator(); iterator.increment(code)) {
    FolderEntry entry;
    entry.name = iterator->path().filename().string();
    std::error_code kindError;
    // is_symlink reads the entry itself while status follows the link, so a link to a folder is a
    // kFolder with link set.
    entry.link = iterator->is_symlink(kindError);
    const fs::file_status status = iterator->status(kindError);
    if (kindError) {
      entry.error = kindError.message();
    } else if (fs::is_directory(status)) {
      entry.kind = EntryKind::kFolder;
    } else if (fs::is_regular_file(status)) {
      entry.kind = EntryKind::kFile;
      // Only plain files not reached through a link are sized, so bytes stays 0 for a linked file.
      if (!entry.link) entry.bytes = iterator->file_size(kindError);
    }
    entries.push_back(std::move(entry));
  }
  if (code) error = code.message();
  return !code;
}

bool RemoveTree(const fs::path& root, std::string& error) {
  std::error_code code;
  // remove_all removes a link rather than what it leads to, and a root that does not exist is no
  // error.
  fs::remove_all(root, code);
  if (code) error = code.message();
  return !code;
}

bool MakeFolder(const fs::path& folder, std::string& error) {
  std::error_code code;
  // A folder already at the path is not reported as an error.
  fs::create_directory(folder, code);
  if (code) error = code.message();
  return !code;
}

bool RenameEntry(const fs::path& from, const fs::path& to, std::string& error) {
  std::error_code code;
  // rename(2) replaces a file at `to`, and an empty folder there when `from` is a folder.
  fs::rename(from, to, code);
  if (code) error = code.message();
  return !code;
}

StepResult MakeUniqueFolder(const fs::path& folder, const std::string& prefix, fs::path& made) {
  // mkdtemp fills in the six X's within the buffer, so the same string becomes the path made.
  std::string pattern = (folder / (prefix + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    const int error = errno;
    return StepResult::Failure(error, "make a folder in " + folder.string(), std::strerror(error));
  }
  made = pattern;
  return {};
}

// mkdtemp makes a folder 0700 and libvips writes its files 0644: the build
// gets what the umask gives, so a web server running as another user can
// read it.
StepResult GiveDefaultModes(const fs::path& root) {
  // The umask can only be read by setting it, so it is set to 0 and put straight back.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const auto give = [&](const fs::path& path, bool folder) {
    // With umask 022 a folder gets 0777 & ~022 = 0755 and a file 0644.
    const mode_t mode = (folder ? 0777 : 0666) & ~mask;
    if (::chmod(path.c_str(), mode) == 0) return StepResult{};
    const int error = errno;
    return StepResult::Failure(error, "set the mode of " + path.string(), std::strerror(error));
  };
  // The iterator yields only what lies under root, so root is given its mode here.
  StepResult result = give(root, true);
  std::error_code code;
  fs::recursive_directory_iterator entries(root, code);
  // Stops at the first failure. Folder links are not descended into, and links are skipped because
  // chmod would change what they lead to.
  for (; result.Ok() && !code && entries != fs::recursive_directory_iterator(); entries.increment(code)) {
    if (!entries->is_symlink()) result = give(entries->path(), entries->is_directory());
  }
  // A listing error is reported only when every chmod succeeded, so the first failure is the one
  // returned.
  if (result.Ok() && code) result = StepResult::Failure(code.value(), "list " + root.string(), code.message());
  return result;
}

bool ReadMountId(const fs::path& path, MountId& id) {
  struct statx status {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &status) != 0) return false;
  // Major in the high 32 bits and minor in the low: major 8, minor 1 gives 0x800000001.
  id.device = (static_cast<std::uint64_t>(status.stx_dev_major) << 32) | status.stx_dev_minor;
  // A bind mount of a folder of the same file system has the same device:
  // only the mount id tells it (0 where the kernel does not give one).
  id.mount = (status.stx_mask & STATX_MNT_ID) != 0 ? status.stx_mnt_id : 0;
  return true;
}

std::FILE* OpenFileToWrite(const fs::path& path) { return std::fopen(path.c_str(), "wb"); }

std::string UtcTimeText(std::time_t seconds) {
  std::tm utc{};
  char text[32];
  // Either gmtime_r failing or the text not fitting in 32 bytes gives the empty string.
  if (::gmtime_r(&seconds, &utc) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0) {
    return "";
  }
  return text;
}

LibraryFolder::LibraryFolder(const fs::path& folder) : m_path(folder) {
  // A UTF-8 path goes to libvips as it is, and no descriptor is held.
  if (IsUtf8(folder.string())) return;
  // /proc/self/fd/N names the open folder in digits whatever its own name.
  const int file = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  // When the folder cannot be opened, the path given is kept and m_handle stays -1.
  if (file < 0) return;
  m_handle = file;
  // Descriptor 7 gives /proc/self/fd/7, which names the folder only until the destructor closes
  // it.
  m_path = "/proc/self/fd/" + std::to_string(file);
}

LibraryFolder::~LibraryFolder() {
  if (m_handle >= 0) ::close(static_cast<int>(m_handle));
}

PositionedFile::~PositionedFile() {
  if (m_handle >= 0) ::close(static_cast<int>(m_handle));
}

bool PositionedFile::Open(const fs::path& path, std::string& error) {
  // O_CLOEXEC keeps the descriptor out of any program this process starts.
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    error = std::strerror(errno);
    return false;
  }
  m_handle = file;
  return true;
}

bool PositionedFile::ReadAt(void* data, std::size_t size, std::uint64_t offset, std::string& error) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(static_cast<int>(m_handle), static_cast<char*>(data) + done, size - done,
                                static_cast<off_t>(offset + done));
    // pread may give fewer bytes than asked, so the loop goes on from offset + done. An
    // interrupted call is retried, and 0 means the file ended first.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = got == 0 ? "the file was cut short" : std::strerror(errno);
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace vmap
