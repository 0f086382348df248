#include "base/platform_win.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/platform.h"
#include "support/scoped_platform.h"
#include "texture/test_folder_win.h"

namespace {

// The Windows table for the length of a test.
class PlatformWinTest : public ::testing::Test {
 protected:
  void SetUp() override { UseWindowsPlatform(); }
  void TearDown() override { RemoveDirectoryA(m_folder.c_str()); }

  TestFolder m_root;
  std::string m_folder = m_root.NarrowPath() + "\\made";
  ScopedPlatform m_platform;
};

// A refused call gives the system's own code, the step naming the call and
// its path, and the system's words for that code.
TEST_F(PlatformWinTest, ARefusedCallGivesTheSystemsCodeItsStepAndItsWords) {
  const std::string root = m_root.NarrowPath();
  const std::string missing = root + "\\absent\\x";
  struct Case {
    const char* name;
    std::function<Result()> call;
    std::uint32_t code;
    std::string step;
  };
  const Case cases[] = {
      {"folder that exists", [&] { return g_platform.createDirectory(root.c_str()); }, ERROR_ALREADY_EXISTS,
       "creating the folder \"" + root + "\""},
      {"folder without its parent", [&] { return g_platform.createDirectory(missing.c_str()); }, ERROR_PATH_NOT_FOUND,
       "creating the folder \"" + missing + "\""},
      {"file in a missing folder",
       [&] {
         void* file = nullptr;
         return g_platform.createFileToWrite(missing.c_str(), &file);
       },
       ERROR_PATH_NOT_FOUND, "creating \"" + missing + "\""},
      {"removing a missing file", [&] { return g_platform.removeFile((root + "\\none").c_str()); },
       ERROR_FILE_NOT_FOUND, "removing \"" + root + "\\none\""},
      {"renaming a missing file",
       [&] { return g_platform.replaceFile((root + "\\none").c_str(), (root + "\\other").c_str()); },
       ERROR_FILE_NOT_FOUND, "renaming into \"" + root + "\\other\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A stale error from before must not be the one reported.
    SetLastError(ERROR_DISK_FULL);
    const Result result = c.call();
    ASSERT_FALSE(result.Ok());
    EXPECT_EQ(result.Kind(), CodeKind::kSystemError);
    EXPECT_EQ(result.Code(), c.code);
    EXPECT_EQ(result.Step(), c.step);
    EXPECT_EQ(result.Cause(), g_platform.errorText(c.code));
    EXPECT_NE(result.Cause(), "system error " + std::to_string(c.code)) << "the system has words for it";
  }
}

TEST_F(PlatformWinTest, SuccessfulCallsGiveSuccess) {
  EXPECT_TRUE(g_platform.createDirectory(m_folder.c_str()).Ok());
  const std::string path = m_folder + "\\file.bin";
  void* file = nullptr;
  ASSERT_TRUE(g_platform.createFileToWrite(path.c_str(), &file).Ok());
  EXPECT_TRUE(g_platform.writeToFile(file, path.c_str(), "abc", 3).Ok());
  EXPECT_TRUE(g_platform.flushFileToDisk(file, path.c_str()).Ok());
  EXPECT_TRUE(g_platform.closeFile(file, path.c_str()).Ok());
  EXPECT_TRUE(g_platform.removeFile(path.c_str()).Ok());
}

// The listing gives each entry's last write time with its name: a folder
// written later lists later, whatever its name, and the names are the
// plain listing's.
TEST_F(PlatformWinTest, AListingGivesEachEntrysLastWriteTime) {
  const std::string root = m_root.NarrowPath();
  const std::uint64_t start = 132000000000000000ull;  // in 2019, in 100 ns ticks
  const struct {
    const char* name;
    std::uint64_t written;
  } folders[] = {{"map9", start + 20000000}, {"map10", start}};  // map9 made first, written last
  for (const auto& folder : folders) {
    const std::string path = root + "\\" + folder.name;
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
    HANDLE handle = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    const FILETIME time{static_cast<DWORD>(folder.written), static_cast<DWORD>(folder.written >> 32)};
    EXPECT_TRUE(SetFileTime(handle, nullptr, nullptr, &time));
    CloseHandle(handle);
  }
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(g_platform.listFolderTimes(root.c_str(), &entries).Ok());
  std::vector<std::string> names;
  ASSERT_TRUE(g_platform.listFolder(root.c_str(), &names).Ok());
  ASSERT_EQ(entries.size(), 2u);
  std::vector<std::string> listed;
  std::uint64_t written[2] = {};
  for (const FolderEntry& entry : entries) {
    listed.push_back(entry.name);
    written[entry.name == "map9" ? 1 : 0] = entry.modified;
  }
  EXPECT_EQ(listed, names);
  EXPECT_GT(written[1], written[0]) << "map9 was written last";
  for (const auto& folder : folders) RemoveDirectoryA((root + "\\" + folder.name).c_str());
}

// COM on a thread already initialised another way: the HRESULT is the code,
// with the system's words. Initialised the same way again is S_FALSE, which
// start-up reports too: only S_OK is a fresh start.
struct ComOutcome {
  Result first;
  Result again;
  Result otherMode;
};

DWORD WINAPI InitializeComTwice(LPVOID parameter) {
  auto* outcome = static_cast<ComOutcome*>(parameter);
  outcome->first = g_platform.initializeCom();
  outcome->again = g_platform.initializeCom();
  CoUninitialize();
  CoUninitialize();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  outcome->otherMode = g_platform.initializeCom();
  CoUninitialize();
  return 0;
}

TEST_F(PlatformWinTest, ComGivesEveryResultButSOkWithItsHresult) {
  ComOutcome outcome;
  const HANDLE thread = CreateThread(nullptr, 0, &InitializeComTwice, &outcome, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_TRUE(outcome.first.Ok()) << outcome.first.Text();
  ASSERT_FALSE(outcome.again.Ok());
  EXPECT_EQ(outcome.again.Code(), static_cast<std::uint32_t>(S_FALSE));
  EXPECT_EQ(outcome.again.Cause(), "COM was already initialised on this thread");
  ASSERT_FALSE(outcome.otherMode.Ok());
  EXPECT_EQ(outcome.otherMode.Kind(), CodeKind::kHresult);
  EXPECT_EQ(outcome.otherMode.Code(), static_cast<std::uint32_t>(RPC_E_CHANGED_MODE));
  EXPECT_EQ(outcome.otherMode.Step(), "initializing COM");
  EXPECT_EQ(outcome.otherMode.Cause(), g_platform.errorText(static_cast<std::uint32_t>(RPC_E_CHANGED_MODE)));
}

}  // namespace
