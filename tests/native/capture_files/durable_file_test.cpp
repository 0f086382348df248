#include "capture_files/durable_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/platform.h"
#include "support/scoped_platform.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The real portable calls underneath, each recorded, and a failure that a
// case asks for at one of them.
struct Recorder {
  std::vector<std::string> calls;
  std::string failAt;      // the call that fails, "" for none
  std::uint32_t code = 0;  // with this system error
  std::string alsoFailAt;  // a second failure, during clean-up
  std::uint32_t alsoCode = 0;
};
Recorder* g_recorder = nullptr;
Platform g_real{};

// The failure the platform would give for the call on path, or a success.
Result Fail(const char* call, const char* doing, const char* path) {
  g_recorder->calls.push_back(call);
  std::uint32_t code = 0;
  if (g_recorder->failAt == call) code = g_recorder->code;
  if (g_recorder->alsoFailAt == call) code = g_recorder->alsoCode;
  if (code == 0) return Result();
  return Result::Failure(CodeKind::kSystemError, code, std::string(doing) + " \"" + path + "\"",
                         g_real.errorText(code));
}

class DurableFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_recorder = &m_recorder;
    g_real = m_platform.Saved();
    g_platform.createFileToWrite = [](const char* path, void** file) {
      const Result failed = Fail("create", "creating", path);
      return !failed.Ok() ? failed : g_real.createFileToWrite(path, file);
    };
    g_platform.writeToFile = [](void* file, const char* path, const void* bytes, std::size_t size) {
      const Result failed = Fail("write", "writing", path);
      return !failed.Ok() ? failed : g_real.writeToFile(file, path, bytes, size);
    };
    g_platform.flushFileToDisk = [](void* file, const char* path) {
      const Result failed = Fail("flush", "flushing", path);
      return !failed.Ok() ? failed : g_real.flushFileToDisk(file, path);
    };
    g_platform.closeFile = [](void* file, const char* path) {
      const Result real = g_real.closeFile(file, path);
      const Result failed = Fail("close", "closing", path);
      return !failed.Ok() ? failed : real;
    };
    g_platform.replaceFile = [](const char* from, const char* to) {
      const Result failed = Fail("rename", "renaming into", to);
      return !failed.Ok() ? failed : g_real.replaceFile(from, to);
    };
    g_platform.removeFile = [](const char* path) {
      g_recorder->calls.push_back("remove");
      return g_real.removeFile(path);
    };
  }
  void TearDown() override { g_recorder = nullptr; }

  static std::vector<std::string> Entries() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
    return names;
  }

  TempFolder m_folder;
  Recorder m_recorder;
  ScopedPlatform m_platform;
};

// The bytes reach the disk before the file takes its name, and nothing is
// left beside it.
TEST_F(DurableFileTest, TheFileIsFlushedBeforeItTakesItsName) {
  ASSERT_TRUE(WriteTextFileDurably("run.txt", "state=done\r\n").Ok());
  EXPECT_EQ(m_recorder.calls, (std::vector<std::string>{"create", "write", "flush", "close", "rename"}));
  EXPECT_EQ(TempFolder::ReadFile("run.txt"), "state=done\r\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"run.txt"});
}

// Whatever step fails, the old file stays as it was, the temporary file
// goes, and the result names the first failure: its step, the path and the
// system's code, even when clean-up fails too.
TEST_F(DurableFileTest, AFailedStepKeepsTheOldFileAndTheFirstError) {
  struct Case {
    const char* failAt;
    std::uint32_t code;
    const char* alsoFailAt;
    const char* step;
  };
  const Case cases[] = {
      {"create", kErrorAccessDenied, "", "creating \"run.txt.partial\""},
      {"write", kErrorDiskFull, "close", "writing \"run.txt.partial\""},
      {"flush", kErrorDiskFull, "close", "flushing \"run.txt.partial\""},
      {"close", kErrorDiskFull, "", "closing \"run.txt.partial\""},
      {"rename", kErrorAccessDenied, "", "renaming into \"run.txt\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failAt);
    m_recorder = {};
    ASSERT_TRUE(WriteTextFileDurably("run.txt", "old").Ok());
    m_recorder.calls.clear();
    m_recorder.failAt = c.failAt;
    m_recorder.code = c.code;
    m_recorder.alsoFailAt = c.alsoFailAt;
    m_recorder.alsoCode = kErrorAccessDenied + 100;
    const Result result = WriteTextFileDurably("run.txt", "new text");
    EXPECT_FALSE(result.Ok());
    EXPECT_EQ(result.Code(), c.code);
    EXPECT_EQ(result.Step(), c.step);
    EXPECT_EQ(result.Cause(), g_platform.errorText(c.code));
    EXPECT_EQ(TempFolder::ReadFile("run.txt"), "old");
    EXPECT_EQ(Entries(), std::vector<std::string>{"run.txt"});
    // A failed write is never flushed into place.
    const auto& calls = m_recorder.calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "rename"), std::string(c.failAt) == "rename" ? 1 : 0);
  }
}

// A producer that streams in pieces, and one that fails on its own: the
// second leaves nothing and its own failure is the result.
TEST_F(DurableFileTest, AProducerWritesInPiecesOrFailsOnItsOwn) {
  const auto pieces = [](FileBytes& bytes) {
    for (const char* piece : {"grid", "_0_", "0"}) bytes.Write(piece, std::string(piece).size());
  };
  ASSERT_TRUE(WriteFileDurably("grid_0_0.tga", pieces).Ok());
  EXPECT_EQ(TempFolder::ReadFile("grid_0_0.tga"), "grid_0_0");

  const auto failing = [](FileBytes& bytes) {
    bytes.Write("half", 4);
    bytes.Fail(Result::Failure(CodeKind::kHresult, 0x80004005u, "encoding the tile", "the image could not be encoded"));
    EXPECT_FALSE(bytes.Write("more", 4)) << "writes after a failure do nothing";
  };
  const Result failed = WriteFileDurably("grid_0_1.tga", failing);
  EXPECT_EQ(failed.Code(), 0x80004005u);
  EXPECT_EQ(failed.Text(), "Result 0x80004005: encoding the tile: the image could not be encoded");
  EXPECT_EQ(Entries(), std::vector<std::string>{"grid_0_0.tga"});
}

// A folder that is not there: nothing is made on the way.
TEST_F(DurableFileTest, AMissingFolderIsThePathNotFound) {
  const Result result = WriteTextFileDurably("no-such-folder/info.txt", "600\r\n");
  EXPECT_EQ(result.Code(), kErrorPathNotFound);
  EXPECT_FALSE(fs::exists("no-such-folder"));
}

}  // namespace
