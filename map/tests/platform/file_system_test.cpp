#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_capture.h"

namespace vmap {
namespace {
namespace fs = std::filesystem;

// A folder under `base` whose path passes 300 characters, made one name at
// a time (each name well within a file name's limit).
fs::path LongFolder(const fs::path& base) {
  fs::path folder = base;
  for (int i = 0; PathText(folder).size() <= 300; ++i) folder /= std::string(60, static_cast<char>('a' + i));
  fs::create_directories(folder);
  return folder;
}

std::vector<std::string> Names(const std::vector<FolderEntry>& entries) {
  std::vector<std::string> names;
  for (const FolderEntry& entry : entries) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  return names;
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
}

// Each where mingw's own directory walk failed on Windows: past 260
// characters it listed the current folder; a name outside the ANSI code
// page came back as other letters.
struct SeamCase {
  const char* what;
  bool longPath;
};

class FolderSeamTest : public testing::TestWithParam<SeamCase> {};

TEST_P(FolderSeamTest, ListsRenamesAndRemovesWithNamesKept) {
  const fs::path base = maptest::FreshFolder(std::string("seam-") + GetParam().what);
  const fs::path folder = GetParam().longPath ? LongFolder(base) : base;
  const std::vector<std::string> names = {"mapé", "map地図", "plain"};
  for (const std::string& name : names) fs::create_directories(ChildPath(folder, name));
  WriteText(ChildPath(ChildPath(folder, "mapé"), "info.txt"), "12345");
  WriteText(ChildPath(folder, "notes.txt"), "abc");

  std::vector<FolderEntry> entries;
  std::string error;
  ASSERT_TRUE(ListFolder(folder, entries, error)) << error;
  EXPECT_EQ(Names(entries), (std::vector<std::string>{"mapé", "map地図", "notes.txt", "plain"}));
  for (const FolderEntry& entry : entries) {
    EXPECT_EQ(entry.kind, entry.name == "notes.txt" ? EntryKind::kFile : EntryKind::kFolder) << entry.name;
    EXPECT_FALSE(entry.link) << entry.name;
    if (entry.name == "notes.txt") {
      EXPECT_EQ(entry.bytes, 3u);
    }
  }
  // A listed name reaches the same file again.
  ASSERT_TRUE(ListFolder(ChildPath(folder, "mapé"), entries, error)) << error;
  ASSERT_EQ(Names(entries), std::vector<std::string>{"info.txt"});
  EXPECT_EQ(entries[0].bytes, 5u);

  ASSERT_TRUE(RenameEntry(ChildPath(folder, "mapé"), ChildPath(folder, "map地図2"), error)) << error;
  ASSERT_TRUE(ListFolder(folder, entries, error)) << error;
  EXPECT_EQ(Names(entries), (std::vector<std::string>{"map地図", "map地図2", "notes.txt", "plain"}));

  ASSERT_TRUE(RemoveTree(ChildPath(folder, "map地図2"), error)) << error;
  ASSERT_TRUE(ListFolder(folder, entries, error)) << error;
  EXPECT_EQ(Names(entries), (std::vector<std::string>{"map地図", "notes.txt", "plain"}));

  // The whole tree from its top, long path and all; then nothing is there.
  ASSERT_TRUE(RemoveTree(base, error)) << error;
  EXPECT_FALSE(fs::exists(base));
  EXPECT_TRUE(RemoveTree(base, error)) << "a folder already gone is removed";
  EXPECT_FALSE(ListFolder(base, entries, error)) << "a folder that is not there is listed";
}

INSTANTIATE_TEST_SUITE_P(Paths, FolderSeamTest, testing::Values(SeamCase{"short", false}, SeamCase{"long", true}),
                         [](const testing::TestParamInfo<SeamCase>& info) { return std::string(info.param.what); });

// A file's rename replaces what is at its new name, as the view's PNG and
// the stitched PNG are written beside and renamed over.
TEST(FolderSeam, RenameReplacesAFile) {
  const fs::path folder = maptest::FreshFolder("seam-replace");
  WriteText(folder / "new.partial", "new");
  WriteText(folder / "out.png", "old");
  std::string error;
  ASSERT_TRUE(RenameEntry(folder / "new.partial", folder / "out.png", error)) << error;
  std::ifstream file(folder / "out.png");
  std::string text;
  file >> text;
  EXPECT_EQ(text, "new");
  EXPECT_FALSE(fs::exists(folder / "new.partial"));
}

#ifdef _WIN32
// Paths as a Windows user gives them: a \\?\ or a share's path stays that
// form (mingw's absolute() made \\?\C:\x into Z:\?\C:\x), the rest made
// absolute with "." and ".." taken out.
TEST(AbsolutePath, KeepsTheFormsWindowsUsersGive) {
  struct Case {
    const char* given;
    const char* expected;
  };
  const Case cases[] = {
      {R"(\\?\C:\maps\q)", R"(\\?\C:\maps\q)"},
      {R"(\\?\UNC\server\share\q)", R"(\\?\UNC\server\share\q)"},
      {R"(\\server\share\a\..\q)", R"(\\server\share\q)"},
      {R"(C:\maps\.\x\..\q)", R"(C:\maps\q)"},
      {R"(C:/maps/q)", R"(C:\maps\q)"},
  };
  for (const Case& c : cases) EXPECT_EQ(PathText(AbsolutePath(PathFromText(c.given))), c.expected) << c.given;
}
#endif

}  // namespace
}  // namespace vmap
