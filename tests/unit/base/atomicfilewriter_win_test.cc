// What only Windows has: a file that another handle holds open cannot always be replaced.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/atomicfilewriter.h"
#include "base/fileutil.h"
#include "base/utfconvert.h"
#include "support/scopedtempdir.h"

namespace {

namespace fs = std::filesystem;

class AtomicFileWriterWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.IsValid());
    folder_ = temp_.path() / base::UTF8ToPath(
                                 "\xC3\x9Cn\xC3\xAF"
                                 "c\xC3\xB8"
                                 "d\xC3\xA9 \xE4\xB8\x96\xE7\x95\x8C");
    ASSERT_TRUE(fs::create_directory(folder_));
    target_ = folder_ / "settings.ini";
    std::ofstream(target_, std::ios::binary) << "old";
  }
  std::string ReadTarget() {
    std::string contents;
    EXPECT_TRUE(base::ReadFileToString(target_, &contents));
    return contents;
  }
  // The names in the folder, to see that no temporary file is left.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
      names.push_back(base::PathToUTF8(entry.path().filename()));
    return names;
  }

  test_support::ScopedTempDir temp_;
  fs::path folder_;
  fs::path target_;
};

TEST_F(AtomicFileWriterWinTest, ReplacesAFileThatAReaderSharingDeletionHoldsOpen) {
  HANDLE reader = ::CreateFileW(target_.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(base::WriteFileAtomically(target_, "new", 0600));
  EXPECT_EQ(ReadTarget(), "new");
  // The reader goes on reading the file it opened.
  char buffer[16];
  DWORD read = 0;
  ASSERT_TRUE(::ReadFile(reader, buffer, sizeof(buffer), &read, nullptr));
  EXPECT_EQ(std::string(buffer, read), "old");
  ::CloseHandle(reader);
  EXPECT_EQ(Names(), std::vector<std::string>{"settings.ini"});
}

// std::ifstream and _wfopen open files without FILE_SHARE_DELETE, and Windows neither renames nor
// deletes such a file while it is open: the commit fails, and nothing changes.
TEST_F(AtomicFileWriterWinTest, KeepsTheOldFileWhileAReaderNotSharingDeletionHoldsIt) {
  {
    std::ifstream reader(target_, std::ios::binary);
    ASSERT_TRUE(reader.is_open());
    errno = 0;
    EXPECT_FALSE(base::WriteFileAtomically(target_, "new", 0600));
    EXPECT_EQ(errno, EACCES);
    std::string seen;
    reader >> seen;
    EXPECT_EQ(seen, "old");
    EXPECT_EQ(ReadTarget(), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"settings.ini"});  // no temporary file left behind
  }
  {
    FILE* reader = ::_wfopen(target_.c_str(), L"rb");
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(base::WriteFileAtomically(target_, "new", 0600));
    ::fclose(reader);
  }
  // Once the reader is gone, the same write goes through.
  ASSERT_TRUE(base::WriteFileAtomically(target_, "new", 0600));
  EXPECT_EQ(ReadTarget(), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"settings.ini"});
}

}  // namespace
