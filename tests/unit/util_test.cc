#include "util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "base/logging.h"
#include "support/scopedenvironment.h"
#include "support/scopedtempdir.h"

namespace {

namespace fs = std::filesystem;

TEST(EscapeUrlComponentTest, Table) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"a b&c=d", "a%20b%26c%3Dd"},
      {"-_.!~*'()", "-_.!~*'()"},
      {"AZaz09", "AZaz09"},
      {"\xC3\xA9", "%C3%A9"},
      {"/?#[]@+,;%\"", "%2F%3F%23%5B%5D%40%2B%2C%3B%25%22"},
      {"\r\n", "%0D%0A"},
      {std::string("ab\0cd", 5), "ab"},
      {"\xFF", "%FF"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EscapeUrlComponent(c.in), c.out) << c.in;
}

TEST(UtilTest, ExeFolderHoldsTheRunningExecutable) {
  fs::path folder = GetExeFolder();
  EXPECT_TRUE(fs::exists(folder / "util_test")) << folder;
  EXPECT_EQ(GetExeFolder(), folder);
}

// Runs in its own process state: the cache is filled once per process, so the environment is
// set before the first call.
TEST(UtilTest, LocalLowFolderComesFromXdgDataHomeIsCreatedAndCached) {
  test_support::ScopedTempDir temp;
  ASSERT_TRUE(temp.IsValid());
  fs::path data_home = temp.path() / "data" / "home";
  test_support::ScopedEnvironmentVariable xdg_data_home("XDG_DATA_HOME", data_home.string());
  EXPECT_EQ(GetLocalLowFolder(), data_home);
  EXPECT_TRUE(fs::is_directory(data_home));
  fs::remove_all(temp.path() / "data");
  // Cached: neither checked nor created again.
  EXPECT_EQ(GetLocalLowFolder(), data_home);
  EXPECT_FALSE(fs::exists(data_home));
}

class OpenUrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.IsValid());
    root_ = temp_.path();
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "empty-data");
    // No desktop handler is registered in an empty data folder, so the fallback is used.
    const std::string empty = (root_ / "empty-data").string();
    for (const char* name :
         {"XDG_DATA_DIRS", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
      SetEnvironment(name, empty);
    SetEnvironment("BROWSER", "");
    // Each test puts its own folder first; the guard restores the old PATH.
    SetEnvironment("PATH", "/usr/bin:/bin");
    logging::SetLogSinkForTesting(
        [this](logging::LogSeverity, const std::string& line) { lines_.push_back(line); });
  }
  void TearDown() override { logging::SetLogSinkForTesting(nullptr); }
  void SetEnvironment(const char* name, const std::string& value) {
    environment_.push_back(std::make_unique<test_support::ScopedEnvironmentVariable>(name, value));
  }

  test_support::ScopedTempDir temp_;
  fs::path root_;
  std::vector<std::unique_ptr<test_support::ScopedEnvironmentVariable>> environment_;
  std::vector<std::string> lines_;
};

TEST_F(OpenUrlTest, FallsBackToXdgOpenWithTheAddressAsOneArgument) {
  // The fake opener writes its arguments, one a line, beside the record and then renames the
  // file: the record appears only once it is complete, however slowly the script runs.
  fs::path record = root_ / "args";
  fs::path script = root_ / "bin" / "xdg-open";
  std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '"
                        << record.string() << ".partial'; done\nmv '" << record.string()
                        << ".partial' '" << record.string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  ::setenv("PATH", ((root_ / "bin").string() + ":/usr/bin:/bin").c_str(), 1);

  const std::string url = "https://example.test/buy?a=1&b=$(touch pwned);x";
  EXPECT_GT(OpenUrl(url), kOpenUrlSuccessThreshold);
  for (int i = 0; i < 2000 && !fs::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(record)) << "the opener never ran";
  std::ifstream in(record);
  std::string line, all;
  int count = 0;
  while (std::getline(in, line)) {
    all = line;
    ++count;
  }
  EXPECT_EQ(count, 1);
  EXPECT_EQ(all, url);
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_TRUE(lines_.empty());
}

TEST_F(OpenUrlTest, LogsAWarningWhenNothingCanOpenIt) {
  ::setenv("PATH", (root_ / "bin").c_str(), 1);
  int code = OpenUrl("https://example.test/");
  EXPECT_LE(code, kOpenUrlSuccessThreshold);
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_NE(lines_[0].find(":WARNING:util_"), std::string::npos) << lines_[0];
  EXPECT_NE(lines_[0].find("] ShellExeHelper url failed " + std::to_string(code)),
            std::string::npos)
      << lines_[0];
}

}  // namespace
