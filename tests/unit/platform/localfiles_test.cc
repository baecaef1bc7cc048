#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/fileidentity.h"
#include "platform/steamroot.h"
#include "platform/usertempfolder.h"
#include "support/scopedenvironment.h"
#include "support/scopedtempdir.h"

namespace platform {
namespace {

class LocalFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.IsValid());
    dir_ = temp_.path();
  }

  test_support::ScopedTempDir temp_;
  std::filesystem::path dir_;
};

std::string Uid() { return std::to_string(::geteuid()); }

TEST_F(LocalFilesTest, TempFolderIsPrivate) {
  test_support::ScopedEnvironmentVariable tmp("TMPDIR", dir_.string());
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
  test_support::ScopedEnvironmentVariable tmp("TMPDIR", dir_.string());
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
  test_support::ScopedEnvironmentVariable tmp("TMPDIR", "relative/tmp");
  EXPECT_EQ(UserTempFolderPath(), std::filesystem::path("/tmp") / ("quillor-" + Uid()));
}

TEST_F(LocalFilesTest, SteamRootIsTheFirstExistingPlace) {
  const std::filesystem::path home = dir_ / "home";
  std::filesystem::create_directories(home);
  test_support::ScopedEnvironmentVariable env_home("HOME", home.string());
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
  FileIdentityError error;
  EXPECT_FALSE(GetFileIdentity(dir_ / "missing", &one, &error));
  EXPECT_EQ(error.code, std::errc::no_such_file_or_directory);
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
