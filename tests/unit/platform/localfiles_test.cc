/*
 * Checks the platform file helpers on the local file system: the program's private temp folder,
 * where FindSteamRoot looks, file identity across spellings and links, and matching names without
 * regard to case. Each fixture case gets a fresh ScopedTempDir, and the test_support scoped
 * helpers redirect the places the helpers look. Checks that need file modes, links or a
 * case-sensitive file system return early or skip where the file system lacks them.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/fileidentity.h"
#include "platform/steamroot.h"
#include "platform/usertempfolder.h"
#include "support/localsystem.h"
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

unsigned Mode(const std::filesystem::path& path) {
  // symlink_status reads a link's own mode rather than its target's, and the mask keeps only the
  // permission bits, such as 0700.
  return static_cast<unsigned>(std::filesystem::symlink_status(path).permissions() &
                               std::filesystem::perms::all);
}

TEST_F(LocalFilesTest, TempFolderIsPrivate) {
  test_support::ScopedUserTempFolder temp(dir_);
  EXPECT_EQ(UserTempFolderPath(), temp.program_folder());

  std::filesystem::path folder;
  ASSERT_TRUE(GetUserTempFolder(&folder));
  EXPECT_EQ(folder, temp.program_folder());
  // Without file modes there is nothing further to compare.
  if (!test_support::FilesHaveModes())
    return;
  EXPECT_EQ(Mode(folder), 0700u);

  // A loose mode is narrowed.
  std::filesystem::permissions(folder, std::filesystem::perms(0755));
  ASSERT_TRUE(GetUserTempFolder(&folder));
  EXPECT_EQ(Mode(folder), 0700u);
}

TEST_F(LocalFilesTest, TempFolderRefusesLinksAndFiles) {
  test_support::ScopedUserTempFolder temp(dir_ / "tmp");
  const std::filesystem::path place = temp.program_folder();
  std::filesystem::create_directories(place.parent_path());
  // A plain file in the folder's place must be refused. Below, a directory link to a real folder
  // must be refused too.
  std::ofstream(place) << "a file";
  std::filesystem::path folder;
  EXPECT_FALSE(GetUserTempFolder(&folder));

  if (!test_support::CanMakeLinks())
    return;
  std::filesystem::remove(place);
  std::filesystem::create_directory(dir_ / "elsewhere");
  std::filesystem::create_directory_symlink(dir_ / "elsewhere", place);
  EXPECT_FALSE(GetUserTempFolder(&folder));
}

#ifndef _WIN32  // $TMPDIR is Linux's; Windows takes TMP as GetTempPathW does
TEST(UserTempFolder, RelativeTmpdirIsIgnored) {
  // With a relative TMPDIR the folder falls back to one under /tmp.
  const test_support::ScopedUserTempFolder under_tmp("/tmp");
  const std::filesystem::path expected = under_tmp.program_folder();
  test_support::ScopedEnvironmentVariable tmp("TMPDIR", "relative/tmp");
  EXPECT_EQ(UserTempFolderPath(), expected);
}
#endif

TEST_F(LocalFilesTest, SteamRootIsTheFirstExistingPlace) {
  test_support::ScopedSteamRoot steam(dir_);
  std::filesystem::path root;
  // Before Install nothing exists at any of the places searched, so it returns false.
  EXPECT_FALSE(FindSteamRoot(&root));

  steam.Install();
  ASSERT_TRUE(FindSteamRoot(&root));
  EXPECT_EQ(root, steam.root());

  if (!test_support::CanMakeLinks())
    return;
  // Linux: Steam's own link in the home folder comes first; a dangling one does not count.
  const std::filesystem::path home = dir_ / "home";
  ASSERT_EQ(steam.root(), home / ".local/share/Steam");
  std::filesystem::create_directories(home / ".steam");
  // A dangling ~/.steam/root is skipped in favour of ~/.local/share/Steam. Once the link points at
  // a real folder, the link's own path is returned, not its target.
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
  FileIdentity one, two, three;
  ASSERT_TRUE(GetFileIdentity(dir_ / "a/b", &one));
  // Doubled and trailing separators still give the same identity as the plain path, while the
  // parent folder gives a different one.
  ASSERT_TRUE(GetFileIdentity(dir_.string() + "/a//b/", &two));
  ASSERT_TRUE(GetFileIdentity(dir_ / "a", &three));
  EXPECT_EQ(one, two);
  EXPECT_FALSE(one == three);
  if (test_support::CanMakeLinks()) {
    std::filesystem::create_directory_symlink(dir_ / "a", dir_ / "link");
    // A directory link in the middle of the path leads to the same identity.
    ASSERT_TRUE(GetFileIdentity(dir_.string() + "/link//b/", &two));
    EXPECT_EQ(one, two);
  }
  FileIdentityError error;
  EXPECT_FALSE(GetFileIdentity(dir_ / "missing", &one, &error));
  // The error code compares equal to the portable std::errc value.
  EXPECT_EQ(error.code, std::errc::no_such_file_or_directory);
}

// Windows's file system matches names without case itself (localdata_win_test.cc).
TEST_F(LocalFilesTest, NamesMatchWithoutCase) {
  if (test_support::FileNamesIgnoreCase())
    GTEST_SKIP() << "names that differ only in case cannot both exist";
  // Two folders and a file whose names differ only in case, to show which one the lookup picks.
  std::filesystem::create_directories(dir_ / "SteamApps/common/PalServer");
  std::filesystem::create_directories(dir_ / "players");
  std::filesystem::create_directories(dir_ / "Players");
  std::ofstream(dir_ / "PLAYERS") << "";

  EXPECT_EQ(FindEntryIgnoringCase(dir_, "Players"), dir_ / "Players");  // the exact name first
  // Without an exact match the lookup takes the lowest name by bytes. Upper-case letters sort
  // first, so "PLAYERS" < "Players" < "players", and the winner can be a file.
  EXPECT_EQ(FindEntryIgnoringCase(dir_, "pLAYERs"), dir_ / "PLAYERS");  // else the first by bytes
  // A prefix of a name is no match.
  EXPECT_EQ(FindEntryIgnoringCase(dir_, "Player"), std::nullopt);
  EXPECT_EQ(FindEntryIgnoringCase(dir_ / "missing", "x"), std::nullopt);
  // Each step is matched without case, and a step with no match makes the whole path nullopt.
  EXPECT_EQ(ResolveIgnoringCase(dir_, {"steamapps", "COMMON", "PALServer"}),
            dir_ / "SteamApps/common/PalServer");
  EXPECT_EQ(ResolveIgnoringCase(dir_, {"steamapps", "common", "Other"}), std::nullopt);
}

TEST_F(LocalFilesTest, NonEmptyFolders) {
  std::filesystem::create_directories(dir_ / "SteamApps/common/PalServer");
  std::ofstream(dir_ / "PLAYERS") << "";
  // Only a folder with at least one entry counts: empty folders, files and missing paths all give
  // false.
  EXPECT_FALSE(IsNonEmptyFolder(dir_ / "SteamApps/common/PalServer"));
  EXPECT_TRUE(IsNonEmptyFolder(dir_ / "SteamApps/common"));
  EXPECT_FALSE(IsNonEmptyFolder(dir_ / "PLAYERS"));
  EXPECT_FALSE(IsNonEmptyFolder(dir_ / "missing"));
}

}  // namespace
}  // namespace platform
