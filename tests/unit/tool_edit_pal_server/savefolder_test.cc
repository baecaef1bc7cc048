#include "tool_edit_pal_server/savefolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "support/localsystem.h"
#include "support/scopedtempdir.h"

namespace {

// A Steam installation of the test's own, with libraries listed in its vdf file.
class SaveFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.IsValid());
    dir_ = temp_.path();
    steam_.emplace(dir_);
    steam_->Install();
    root_ = steam_->root();
    std::filesystem::create_directories(root_ / "steamapps");
  }
  void ListLibraries(const std::vector<std::string>& libraries) {
    std::ofstream vdf(root_ / "steamapps/libraryfolders.vdf");
    for (const std::string& library : libraries)
      vdf << "\t\"path\"\t\t\"" << library << "\"\n";
  }
  // A dedicated-server install in `library`; returns its save root.
  static std::filesystem::path Install(const std::filesystem::path& library,
                                       const std::string& folder = "PalServer") {
    std::filesystem::path install = library / "steamapps/common" / folder;
    std::filesystem::create_directories(install);
    std::ofstream(install / "PalServer.sh") << "";
    return install / "Pal/Saved/SaveGames/0";
  }
  static std::filesystem::path World(const std::filesystem::path& save_root,
                                     const std::string& name,
                                     const std::string& players = "Players") {
    std::filesystem::create_directories(save_root / name / players);
    std::ofstream(save_root / name / "Level.sav") << "level";
    return save_root / name;
  }

  test_support::ScopedTempDir temp_;
  std::filesystem::path dir_, root_;
  std::optional<test_support::ScopedSteamRoot> steam_;
};

TEST_F(SaveFolderTest, WorldSaveFolderTest) {
  std::filesystem::create_directories(dir_ / "empty");
  std::filesystem::create_directories(dir_ / "no_players/Other");
  std::filesystem::create_directories(dir_ / "with_folder/Players");
  std::filesystem::create_directories(dir_ / "with_file");
  std::ofstream(dir_ / "with_file/players") << "";
  EXPECT_FALSE(IsWorldSaveFolder(dir_ / "missing"));
  EXPECT_FALSE(IsWorldSaveFolder(dir_ / "empty"));
  EXPECT_FALSE(IsWorldSaveFolder(dir_ / "no_players"));
  EXPECT_TRUE(IsWorldSaveFolder(dir_ / "with_folder"));
  EXPECT_TRUE(IsWorldSaveFolder(dir_ / "with_file"));
}

TEST_F(SaveFolderTest, FindsWorldSaves) {
  EXPECT_TRUE(FindSaveFolders().empty());  // no vdf, no install in the root

  std::filesystem::path lib = dir_ / "lib";
  ListLibraries({lib.string()});
  std::filesystem::path save_root = Install(lib);
  EXPECT_TRUE(FindSaveFolders().empty());  // an install without saves

  std::filesystem::path first = World(save_root, "B1C2");
  EXPECT_EQ(FindSaveFolders(), std::vector<std::filesystem::path>{first});

  World(save_root, "NoPlayers", "Other");
  std::filesystem::create_directories(save_root / "EmptyWorld");
  std::ofstream(save_root / "Players") << "";  // a file in the root is no world
  EXPECT_EQ(FindSaveFolders(), std::vector<std::filesystem::path>{first});

  std::filesystem::path second = World(save_root, "A0F1", "players");
  EXPECT_EQ(FindSaveFolders(), (std::vector<std::filesystem::path>{second, first}));
}

TEST_F(SaveFolderTest, WorldsComeInNameOrderWhateverTheFolderListing) {
  std::filesystem::path lib = dir_ / "lib";
  ListLibraries({lib.string()});
  std::filesystem::path save_root = Install(lib);
  // Byte order of the names: digits, then capitals, then small letters.
  const std::vector<std::string> sorted = {"0C1D", "10AB", "A0F1", "B1C2", "Z9Y8", "b0f1", "zz"};
  // Made in reverse name order, then in name order: a listing in either creation order is wrong
  // at least once.
  for (bool reverse : {true, false}) {
    std::filesystem::remove_all(save_root);
    std::vector<std::string> creation = sorted;
    if (reverse)
      std::reverse(creation.begin(), creation.end());
    for (const std::string& name : creation)
      World(save_root, name);
    std::vector<std::filesystem::path> expected;
    for (const std::string& name : sorted)
      expected.push_back(save_root / name);
    EXPECT_EQ(FindSaveFolders(), expected) << (reverse ? "made in reverse order" : "made in order");
  }
}

TEST_F(SaveFolderTest, SaveRootNamesMatchWithoutCase) {
  std::filesystem::path lib = dir_ / "lib";
  ListLibraries({lib.string()});
  std::filesystem::path install = lib / "steamapps/common/palserver";
  std::filesystem::create_directories(install / "PAL/saved/SaveGames/0/World/Players");
  // Spelled as on disk; on Windows, whose file system ignores case, as asked.
  const std::filesystem::path world =
      test_support::FileNamesIgnoreCase()
          ? lib / "steamapps/common/PalServer/Pal/Saved/SaveGames/0/World"
          : install / "PAL/saved/SaveGames/0/World";
  EXPECT_EQ(FindSaveFolders(), std::vector<std::filesystem::path>{world});
}

// Where the picker opens, spelled with the system's separators; compared as text, since paths
// compare equal whatever the number of separators between their names.
TEST_F(SaveFolderTest, PickerStartFolder) {
  auto native = [](const std::string& path) {
    return std::filesystem::path(path).make_preferred().native();
  };
  // Nothing but the Steam root.
  EXPECT_EQ(FindPickerStartFolder().native(), root_.native());

  // An install without a save root, reached through a library path with two doubled separators.
  std::filesystem::create_directories(dir_ / "libs/L");
  const std::string spelled = dir_.string() + "//libs//L";
  ListLibraries({spelled});
  std::filesystem::path save_root = Install(dir_ / "libs/L");
  // The picker asks for "PALServer": spelled as on disk, or on Windows as asked.
  const std::string install = dir_.string() + "/libs//L/steamapps/common/" +
                              (test_support::FileNamesIgnoreCase() ? "PALServer" : "PalServer");
  EXPECT_EQ(FindPickerStartFolder().native(), native(install));

  std::filesystem::create_directories(save_root);
  EXPECT_EQ(FindPickerStartFolder().native(), native(install + "/Pal/Saved/SaveGames/0"));

  // No Steam at all.
  steam_->Uninstall();
  EXPECT_EQ(FindPickerStartFolder(), "");
}

TEST(ReduceFirstDoubledSeparator, OnlyTheFirst) {
  auto native = [](const char* path) {
    return std::filesystem::path(path).make_preferred().native();
  };
  EXPECT_EQ(ReduceFirstDoubledSeparator(native("/a//b//c")).native(), native("/a/b//c"));
  EXPECT_EQ(ReduceFirstDoubledSeparator(native("/a/b")).native(), native("/a/b"));
  EXPECT_EQ(ReduceFirstDoubledSeparator(native("///")).native(), native("//"));
}

}  // namespace
