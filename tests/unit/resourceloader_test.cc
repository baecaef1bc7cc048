/*
 * Checks how skin files are found: in the loaded skin package first, with names in any case, and
 * otherwise in the current directory. It also checks how ResourceLoader removes stale files from
 * its working folder. Each test works in a fresh temporary folder. TearDown restores the working
 * directory, resets the resource manager and removes the log sink, so no test sees another's
 * state.
 */
#include "resourceloader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>

#include "base/atexitmanager.h"
#include "base/logging.h"
#include "publicmodel/threads/vantorthreadimpl.h"
#include "support/scopedtempdir.h"
#include "ui/resourcemanager.h"

namespace {

namespace fs = std::filesystem;

class ResourceLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.IsValid());
    dir_ = temp_.path();
    // Saved because several tests change into dir_ and TearDown must return to it.
    old_cwd_ = fs::current_path();
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    ui::CResourceManager::GetInstance().Reset();
    logging::SetLogSinkForTesting(nullptr);
  }
  void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  test_support::ScopedTempDir temp_;
  fs::path dir_;
  fs::path old_cwd_;
};

TEST_F(ResourceLoaderTest, PackageFirstThenCurrentDirectory) {
  LoadSkinPackage();
  ASSERT_TRUE(ui::CResourceManager::GetInstance().HasPackage()) << "the skin folder was not packed";
  Write(dir_ / "pal.json", "local copy");
  Write(dir_ / "PalWorldSettings.ini", "[local]");
  fs::current_path(dir_);
  std::string schema = ReadSkinFile("pal.json");
  // Both a packaged and a local pal.json exist, and the packaged one must win.
  EXPECT_NE(schema, "local copy");
  EXPECT_FALSE(schema.empty());
  EXPECT_EQ(ReadSkinFile("PAL.JSON"), schema);  // any case
  EXPECT_EQ(ReadSkinFile("PalWorldSettings.ini"), "[local]");
  EXPECT_EQ(ReadSkinFile("missing.ini"), "");
  Write(dir_ / "empty.ini", "");
  EXPECT_EQ(ReadSkinFile("empty.ini"), "");
}

TEST_F(ResourceLoaderTest, WithoutPackageOnlyTheCurrentDirectory) {
  ui::CResourceManager::GetInstance().Reset();
  EXPECT_FALSE(LoadSkinPackageFromMemory("garbage", 7));
  EXPECT_FALSE(LoadSkinPackageFromMemory(nullptr, 0));
  Write(dir_ / "sub" / "pal.json", "here");
  fs::current_path(dir_);
  // A backslash path resolves into the sub folder of the current directory.
  EXPECT_EQ(ReadSkinFile("sub\\pal.json"), "here");
  EXPECT_EQ(ReadSkinFile("pal.json"), "");
}

// 30 days and 23 hours is kept while 31 days is removed, so only whole days over thirty count.
TEST_F(ResourceLoaderTest, OldFilesRemovedAfterThirtyWholeDays) {
  auto now = fs::file_time_type::clock::now();
  using std::chrono::hours;
  Write(dir_ / "young.tmp", "x");
  Write(dir_ / "almost.tmp", "x");
  Write(dir_ / "nested" / "old.tmp", "x");
  fs::last_write_time(dir_ / "young.tmp", now - hours(24));
  fs::last_write_time(dir_ / "almost.tmp", now - hours(30 * 24 + 23));
  fs::last_write_time(dir_ / "nested" / "old.tmp", now - hours(31 * 24));
  // The folder itself is far past the limit, yet it must stay.
  fs::last_write_time(dir_ / "nested", now - hours(100 * 24));
  std::vector<std::string> lines;
  logging::SetLogSinkForTesting(
      [&](logging::LogSeverity, const std::string& line) { lines.push_back(line); });
  // Exactly one log line is expected, naming the one file removed.
  ResourceLoader::RemoveOldFiles(dir_, now);
  EXPECT_TRUE(fs::exists(dir_ / "young.tmp"));
  EXPECT_TRUE(fs::exists(dir_ / "almost.tmp"));
  EXPECT_FALSE(fs::exists(dir_ / "nested" / "old.tmp"));
  EXPECT_TRUE(fs::exists(dir_ / "nested"));  // folders stay
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("INFO"), std::string::npos);
  EXPECT_NE(lines[0].find("ResourceLoader: file " + (dir_ / "nested" / "old.tmp").string() +
                          " over 30 days, will delete."),
            std::string::npos);
}

TEST_F(ResourceLoaderTest, InitWithPathCreatesOrCleansOnTheFileThread) {
  base::AtExitManager at_exit;
  fs::path missing = dir_ / "a" / "WRENFIELD";
  // With no FILE thread running, the call creates the missing folder.
  ResourceLoader::GetInstance()->InitWithPath(missing);
  EXPECT_TRUE(fs::is_directory(missing));
  EXPECT_EQ(ResourceLoader::GetInstance()->GetWorkingFolder(), missing);

  Write(missing / "stale.log", "x");
  fs::last_write_time(missing / "stale.log",
                      fs::file_time_type::clock::now() - std::chrono::hours(40 * 24));
  {
    // With a FILE thread running, the second InitWithPath is expected to remove the 40-day-old
    // file.
    VantorThreadImpl file(VantorThread::FILE);
    ASSERT_TRUE(file.Start());
    ResourceLoader::GetInstance()->InitWithPath(missing);
  }  // the thread runs its due tasks before it stops
  EXPECT_FALSE(fs::exists(missing / "stale.log"));
}

}  // namespace
