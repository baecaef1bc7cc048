/*
 * Checks process-wide logging. InitLogging is given LoggingSettings whose first member is a list
 * of candidate paths, and it opens the first one that works. LOG then formats each entry with
 * FormatLogLine and appends it there, and CloseLogFile ends the session. The tests cover the line
 * format, emptying of an oversized file when it is opened, falling back between candidates,
 * masking of registered secrets, and two forked processes appending to one file. Each test gets a
 * fresh ScopedTempDir folder.
 */
#include "base/logging.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <regex>

#include "base/fileutil.h"
#include "support/scopedtempdir.h"

namespace {

namespace fs = std::filesystem;

class LoggingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.IsValid());
    folder_ = temp_.path();
  }
  // Logging state is global to the process, so the open file is closed here before the next test
  // calls InitLogging.
  void TearDown() override { logging::CloseLogFile(); }
  static std::string ReadAll(const fs::path& path) {
    std::string contents;
    // The result is ignored: when reading fails, contents stays empty and the caller's checks then
    // fail on the text.
    base::ReadFileToString(path, &contents);
    return contents;
  }
  test_support::ScopedTempDir temp_;
  fs::path folder_;
};

TEST_F(LoggingTest, FormatsLine) {
  // Only the fields the format uses are set. For this tm, month 0 becomes "01" and day 5 becomes
  // "05", giving "0105", and the time becomes "070809". The path "/a/b/util.cc" is cut to its file
  // name.
  std::tm t{};
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 9;
  EXPECT_EQ(logging::FormatLogLine(logging::LOG_WARNING, "/a/b/util.cc", 42, "hello", t),
            "[0105/070809:WARNING:util.cc(42)] hello");
  // December is tm_mon 11, printed as "12", so the date is "1231". Minutes and seconds carry over
  // from above. An empty message still leaves the space after "]".
  t.tm_mon = 11;
  t.tm_mday = 31;
  t.tm_hour = 23;
  EXPECT_EQ(logging::FormatLogLine(logging::LOG_ERROR_REPORT, "x.cc", 1, "", t),
            "[1231/230809:ERROR_REPORT:x.cc(1)] ");
}

TEST_F(LoggingTest, WritesOneLineFeedTerminatedEntryPerLog) {
  fs::path file = folder_ / "uitool.log";
  // The double braces give a settings value with one candidate path.
  ASSERT_TRUE(logging::InitLogging({{file}}));
  LOG(INFO) << "first " << 1;
  LOG(ERROR) << "second";
  std::string text = ReadAll(file);
  // regex_match must cover the whole text, so the file has to hold exactly these two entries, each
  // ending in a line feed.
  std::regex line(R"(\[\d{4}/\d{6}:INFO:logging_test\.cc\(\d+\)\] first 1\n)"
                  R"(\[\d{4}/\d{6}:ERROR:logging_test\.cc\(\d+\)\] second\n)");
  EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST_F(LoggingTest, EmptiesOnlyFilesOverOneMebibyteAtOpen) {
  struct Case {
    uintmax_t size;
    // The cut-off is one mebibyte, 1048576 bytes: one byte over is emptied, and exactly at the
    // limit the file is kept.
    bool emptied;
  } cases[] = {{1048577, true}, {1048576, false}, {10, false}};
  for (const Case& c : cases) {
    fs::path file = folder_ / ("size" + std::to_string(c.size) + ".log");
    {
      std::ofstream out(file, std::ios::binary);
      out << std::string(c.size, 'x');
    }
    // Each case opens its own file. The previous case closed its file at the CloseLogFile call
    // below.
    ASSERT_TRUE(logging::InitLogging({{file}}));
    LOG(INFO) << "entry";
    logging::CloseLogFile();
    std::string text = ReadAll(file);
    if (c.emptied) {
      EXPECT_EQ(text.find('x'), std::string::npos) << c.size;
    } else {
      // A kept file keeps its old bytes in front, and the new entry follows them.
      EXPECT_EQ(text.substr(0, c.size), std::string(c.size, 'x')) << c.size;
    }
    EXPECT_NE(text.find("] entry\n"), std::string::npos) << c.size;
  }
}

TEST_F(LoggingTest, FallsBackToNextCandidateAndDropsWhenNoneOpens) {
  // Its folder does not exist, so opening fails unless missing folders may be created.
  fs::path unwritable = folder_ / "missing-folder" / "uitool.log";
  fs::path fallback = folder_ / "debug.log";
  ASSERT_TRUE(logging::InitLogging({{unwritable, fallback}}));
  EXPECT_EQ(logging::CurrentLogFilePath(), fallback);
  // When no candidate opens, InitLogging returns false and no file stays current, so LOG has
  // nowhere to write.
  EXPECT_FALSE(logging::InitLogging({{unwritable}}));
  LOG(INFO) << "dropped";  // must not crash
  EXPECT_TRUE(logging::CurrentLogFilePath().empty());

  // When asked, a candidate's missing folder is made, private to the user.
  logging::LoggingSettings creating{{unwritable}};
  // With this flag the same path that failed above now opens, because its folder gets created.
  creating.create_missing_folders = true;
  ASSERT_TRUE(logging::InitLogging(creating));
  EXPECT_EQ(logging::CurrentLogFilePath(), unwritable);
#if !defined(_WIN32)  // there the folder takes its parent's access list
  // owner_all is 0700: read, write and search for the owner only.
  EXPECT_EQ(fs::status(unwritable.parent_path()).permissions(), fs::perms::owner_all);
#endif
}

TEST_F(LoggingTest, MasksRegisteredSecrets) {
  fs::path file = folder_ / "uitool.log";
  ASSERT_TRUE(logging::InitLogging({{file}}));
  // While registered, the string is replaced by "***" in every line written. It is removed again
  // before the test ends.
  logging::AddSecret("tok-123456");
  LOG(INFO) << "token tok-123456 sent";
  logging::RemoveSecret("tok-123456");
  std::string text = ReadAll(file);
  EXPECT_EQ(text.find("tok-123456"), std::string::npos);
  EXPECT_NE(text.find("token *** sent"), std::string::npos);
}

#if !defined(_WIN32)  // no fork there; logfile_test covers two writers of one file
TEST_F(LoggingTest, TwoProcessesAppendWithoutTornLines) {
  fs::path file = folder_ / "shared.log";
  constexpr int kLinesPerProcess = 2000;
  // A 300-byte payload and 2000 lines per process give the two writers many chances to interleave
  // inside one line.
  const std::string payload(300, 'p');
  pid_t children[2];
  for (int i = 0; i < 2; ++i) {
    children[i] = ::fork();
    ASSERT_GE(children[i], 0);
    // In the child: it opens the log itself, then leaves with _exit. _exit skips atexit handlers
    // and static destructors, so the test framework's end-of-run work happens only in the parent.
    if (children[i] == 0) {
      logging::InitLogging({{file}});
      for (int n = 0; n < kLinesPerProcess; ++n)
        LOG(INFO) << "child" << i << " " << n << " " << payload;
      ::_exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    // Both children must have exited normally with status 0. Otherwise their output is incomplete.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::ifstream in(file);
  // Each line must match as a whole. A line split by the other process's write, or two lines run
  // together, fails here.
  std::regex whole(R"(\[\d{4}/\d{6}:INFO:logging_test\.cc\(\d+\)\] child[01] \d+ p{300})");
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ASSERT_TRUE(std::regex_match(line, whole)) << line.substr(0, 80);
    ++count;
  }
  // 2 × 2000 = 4000 lines: none was lost.
  EXPECT_EQ(count, 2 * kLinesPerProcess);
}
#endif

}  // namespace
