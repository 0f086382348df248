/*
 * Tests SaveToTgaFile using the Windows platform calls. The saved file must equal what TgaEncoder
 * and EncodeTga produce for the same ImageView, and an existing file must be replaced whole. An
 * unsupported format or a missing folder must create nothing, and a file held open without sharing
 * must survive a failed save. After each save the test folder is listed, to check that no other
 * file, such as a temporary one, was left beside the target.
 */
#include "texture/tga_file_win.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "base/platform.h"
#include "base/platform_win.h"
#include "support/scoped_platform.h"
#include "support/tga_whole_file.h"
#include "test_folder_win.h"
#include "texture/dxgi_format.h"
#include "texture/tga_encoder.h"

namespace {

// The test folder's paths are plain ASCII.
std::string Narrow(const std::wstring& path) { return std::string(path.begin(), path.end()); }

// Files are written through the platform's calls, the DLL's own here.
class TgaFileTest : public ::testing::Test {
 protected:
  void SetUp() override { UseWindowsPlatform(); }

 private:
  ScopedPlatform m_platform;
};

struct Picture {
  std::vector<std::uint8_t> pixels;
  ImageView view;
  // The buffer has four bytes per pixel and a row pitch of width * 4 whatever the format, so the
  // unsupported format below gets a buffer of the same size.
  Picture(std::uint32_t format, std::uint32_t width, std::uint32_t height) : pixels(std::size_t{width} * height * 4) {
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 13 + 5);
    view = {format, width, height, std::size_t{width} * 4, pixels.data()};
  }
  // Begin checks the view and sizes the file. An empty vector stands for either step failing.
  std::vector<std::uint8_t> Encoded() const {
    TgaEncoder encoder;
    if (!encoder.Begin(view).Ok()) return {};
    std::vector<std::uint8_t> file(encoder.FileSize());
    if (!EncodeTga(view, file.data(), file.size()).Ok()) return {};
    return file;
  }
};

TEST_F(TgaFileTest, SavedFileHoldsTheEncodedImageAndNothingIsLeftBeside) {
  TestFolder folder;
  const Picture picture(dxgi::kR8G8B8A8Unorm, 300, 200);
  const std::wstring path = folder.File(L"grid_0_3.tga");
  ASSERT_TRUE(SaveToTgaFile(picture.view, Narrow(path)).Ok());
  const auto bytes = TestFolder::Read(path);
  // The file is an 18-byte header followed by 300 * 200 pixels of 4 bytes each, 240018 bytes in
  // all.
  EXPECT_EQ(bytes.size(), 18u + 300u * 200u * 4u);
  EXPECT_EQ(bytes, picture.Encoded());
  EXPECT_EQ(folder.Files(), std::vector<std::wstring>{L"grid_0_3.tga"});
}

TEST_F(TgaFileTest, AnExistingFileIsReplaced) {
  TestFolder folder;
  const std::wstring path = folder.File(L"grid_1_1.tga");
  // The old file has a million bytes, far longer than the new one, so any leftover tail bytes
  // would show up in the comparison.
  ASSERT_TRUE(TestFolder::Write(path, std::string(1000000, 'x')));
  const Picture picture(dxgi::kB8G8R8X8Unorm, 5, 5);
  ASSERT_TRUE(SaveToTgaFile(picture.view, Narrow(path)).Ok());
  EXPECT_EQ(TestFolder::Read(path), picture.Encoded());
  EXPECT_EQ(folder.Files().size(), 1u);
}

TEST_F(TgaFileTest, UnsupportedFormatCreatesNoFile) {
  TestFolder folder;
  const Picture picture(dxgi::kR10G10B10A2Unorm, 4, 4);
  EXPECT_EQ(SaveToTgaFile(picture.view, Narrow(folder.File(L"grid_0_0.tga"))).Code(), kTextureNotSupported);
  EXPECT_TRUE(folder.Files().empty());
}

TEST_F(TgaFileTest, MissingFolderFailsWithPathNotFound) {
  TestFolder folder;
  const Picture picture(dxgi::kB8G8R8A8Unorm, 4, 4);
  // The subfolder named missing is never created, so the path's folder does not exist.
  const Result missing = SaveToTgaFile(picture.view, Narrow(folder.File(L"missing\\grid_0_0.tga")));
  // The durable write's system error as it came, with the step that met it
  // and its words.
  EXPECT_EQ(missing.Kind(), CodeKind::kSystemError) << missing.Text();
  // This is the system error code that the test's name calls path not found.
  EXPECT_EQ(SystemErrorOf(missing), 3u) << missing.Text();
  EXPECT_NE(missing.Step().find("grid_0_0.tga"), std::string::npos) << missing.Text();
  EXPECT_FALSE(missing.Cause().empty());
  EXPECT_TRUE(folder.Files().empty());
}

// A file another program holds open without sharing cannot be replaced:
// the save fails, the old file stays and the temporary file goes.
TEST_F(TgaFileTest, FailedReplacementKeepsTheOldFileAndRemovesTheTemporaryOne) {
  TestFolder folder;
  const std::wstring path = folder.File(L"grid_2_0.tga");
  ASSERT_TRUE(TestFolder::Write(path, "old"));
  // Share mode 0 denies any other open of the file while this handle lives.
  HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  const Picture picture(dxgi::kB8G8R8A8Unorm, 8, 8);
  const Result result = SaveToTgaFile(picture.view, Narrow(path));
  // The handle is closed before the checks. While it is held without sharing, TestFolder::Read
  // cannot open the file and the folder's cleanup cannot delete it.
  CloseHandle(holder);
  EXPECT_FALSE(result.Ok());
  EXPECT_NE(SystemErrorOf(result), 0u) << result.Text();
  EXPECT_EQ(TestFolder::Read(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(folder.Files(), std::vector<std::wstring>{L"grid_2_0.tga"});
}

}  // namespace
