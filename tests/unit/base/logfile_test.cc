// The log file as the processes that share it see it.
#include "base/logfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "base/utfconvert.h"

namespace {

namespace fs = std::filesystem;

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        fs::temp_directory_path() / ("quillor-logfile-" + std::to_string(std::random_device()()));
    ASSERT_TRUE(fs::create_directory(folder_));
  }
  void TearDown() override {
    std::error_code error;
    fs::remove_all(folder_, error);
  }
  static std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path folder_;
};

TEST_F(LogFileTest, WritersOfOneFileAppendAtItsEnd) {
  // Two openings stand for two processes: each append must land after the other's.
  fs::path path = folder_ / "uitool.log";
  auto first = logging::LogFile::Open(path, false, 100);
  auto second = logging::LogFile::Open(path, false, 100);
  ASSERT_TRUE(first && second);
  first->Append("one\n");
  second->Append("two\n");
  first->Append("three\n");
  EXPECT_EQ(ReadAll(path), "one\ntwo\nthree\n");
}

TEST_F(LogFileTest, EmptiesOnlyFilesOverTheLimitAndMakesMissingFoldersWhenAsked) {
  struct Case {
    const char* name;
    std::string before;
    bool create_folder;
    bool opens;
    std::string after;
  } cases[] = {
      {"over the limit", std::string(11, 'x'), false, true, "new\n"},
      {"at the limit", std::string(10, 'x'), false, true, std::string(10, 'x') + "new\n"},
      {"folder missing", "", false, false, ""},
      {"folder made", "", true, true, "new\n"},
      // The user's folder may have any letters; paths carry them as UTF-8.
      {"folder named Übung 日本", "", true, true, "new\n"},
  };
  for (const Case& c : cases) {
    fs::path path = folder_ / base::UTF8ToPath(c.name) / "uitool.log";
    if (!c.before.empty()) {
      fs::create_directory(path.parent_path());
      std::ofstream(path, std::ios::binary) << c.before;
    }
    auto file = logging::LogFile::Open(path, c.create_folder, 10);
    ASSERT_EQ(file != nullptr, c.opens) << c.name;
    if (!file)
      continue;
    file->Append("new\n");
    file.reset();
    EXPECT_EQ(ReadAll(path), c.after) << c.name;
    // The folder reached the file system under the same letters.
    EXPECT_TRUE(fs::exists(folder_ / fs::path(base::UTF8ToUTF16(c.name)))) << c.name;
  }
}

}  // namespace
