#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/fileidentity.h"
#include "platform/steamroot.h"
#include "platform/usertempfolder.h"

namespace platform {
namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (old) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) {
      ::setenv(name_, old_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

class LocalFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/localfiles_test.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
};

std::string Uid() { return std::to_string(::geteuid()); }

TEST_F(LocalFilesTest, TempFolderIsPrivate) {
  ScopedEnv tmp("TMPDIR", dir_.string());
  const std::filesystem::path expected = dir_ / ("quillor-" + Uid());
  EXPECT_EQ(UserTempFolderPath(), expected);

  std::filesystem::path folder;
  ASSERT_TRUE(GetUserTempFolder(&folder));
  EXPECT_EQ(folder, expected);
  struct stat st;
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A loose mode is narrowed.
  ::chmod(folder.c_str(), 0755);
  ASSERT_TRUE(GetUserTempFolder(&folder));
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(LocalFilesTest, TempFolderRefusesLinksAndFiles) {
  ScopedEnv tmp("TMPDIR", dir_.string());
  const std::filesystem::path place = dir_ / ("quillor-" + Uid());
  std::filesystem::create_directory(dir_ / "elsewhere");
  std::filesystem::create_directory_symlink(dir_ / "elsewhere", place);
  std::filesystem::path folder;
  EXPECT_FALSE(GetUserTempFolder(&folder));

  std::filesystem::remove(place);
  std::ofstream(place) << "a file";
  EXPECT_FALSE(GetUserTempFolder(&folder));
}

TEST(UserTempFolder, RelativeTmpdirIsIgnored) {
  ScopedEnv tmp("TMPDIR", "relative/tmp");
  EXPECT_EQ(UserTempFolderPath(), std::filesystem::path("/tmp") / ("quillor-" + Uid()));
}

TEST_F(LocalFilesTest, SteamRootIsTheFirstExistingPlace) {
  const std::filesystem::path home = dir_ / "home";
  std::filesystem::create_directories(home);
  ScopedEnv env_home("HOME", home.string());
  std::filesystem::path root;
  EXPECT_FALSE(FindSteamRoot(&root));

  std::filesystem::create_directories(home / ".local/share/Steam");
  ASSERT_TRUE(FindSteamRoot(&root));
  EXPECT_EQ(root, home / ".local/share/Steam");

  // Steam's own link comes first; a dangling one does not count.
  std::filesystem::create_directories(home / ".steam");
  std::filesystem::create_directory_symlink(home / "gone", home / ".steam/root");
  ASSERT_TRUE(FindSteamRoot(&root));
  EXPECT_EQ(root, home / ".local/share/Steam");
  std::filesystem::remove(home / ".steam/root");
  std::filesystem::create_directory_symlink(home / ".local/share/Steam", home / ".steam/root");
  ASSERT_TRUE(FindSteamRoot(&root));
  EXPECT_EQ(root, home / ".steam/root");
}

TEST_F(LocalFilesTest, IdentityFollowsLinksAndSpellings) {
  std::filesystem::create_directories(dir_ / "a/b");
  std::filesystem::create_directory_symlink(dir_ / "a", dir_ / "link");
  FileIdentity one, two, three;
  ASSERT_TRUE(GetFileIdentity(dir_ / "a/b", &one));
  ASSERT_TRUE(GetFileIdentity(dir_.string() + "/link//b/", &two));
  ASSERT_TRUE(GetFileIdentity(dir_ / "a", &three));
  EXPECT_EQ(one, two);
  EXPECT_FALSE(one == three);
  int error = 0;
  EXPECT_FALSE(GetFileIdentity(dir_ / "missing", &one, &error));
  EXPECT_EQ(error, ENOENT);
}

TEST_F(LocalFilesTest, NamesMatchWithoutCase) {
  std::filesystem::create_directories(dir_ / "SteamApps/common/PalServer");
  std::filesystem::create_directories(dir_ / "players");
  std::filesystem::create_directories(dir_ / "Players");
  std::ofstream(dir_ / "PLAYERS") << "";

  EXPECT_EQ(FindEntryIgnoringCase(dir_, "Players"), dir_ / "Players");  // the exact name first
  EXPECT_EQ(FindEntryIgnoringCase(dir_, "pLAYERs"), dir_ / "PLAYERS");  // else the first by bytes
  EXPECT_EQ(FindEntryIgnoringCase(dir_, "Player"), std::nullopt);
  EXPECT_EQ(FindEntryIgnoringCase(dir_ / "missing", "x"), std::nullopt);
  EXPECT_EQ(ResolveIgnoringCase(dir_, {"steamapps", "COMMON", "PALServer"}),
            dir_ / "SteamApps/common/PalServer");
  EXPECT_EQ(ResolveIgnoringCase(dir_, {"steamapps", "common", "Other"}), std::nullopt);

  EXPECT_FALSE(IsNonEmptyFolder(dir_ / "SteamApps/common/PalServer"));
  EXPECT_TRUE(IsNonEmptyFolder(dir_ / "SteamApps/common"));
  EXPECT_FALSE(IsNonEmptyFolder(dir_ / "PLAYERS"));
  EXPECT_FALSE(IsNonEmptyFolder(dir_ / "missing"));
}

}  // namespace
}  // namespace platform
