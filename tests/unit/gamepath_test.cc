/*
 * Checks how an installation's library file is read and how libraries and game folders are found
 * from it. The parser takes two layouts: numbered lines that must run 1, 2, 3 without a gap, and
 * "path" lines inside blocks; Windows spellings become separators only where the platform needs
 * it. The fixture gives each test a temporary installation root that exists only after Install or
 * WriteVdf, and Library and AddGame lay out folders beside it. Libraries and game folders are
 * compared by file identity, so spellings, links and unreadable entries decide what counts once.
 */
#include "gamepath.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "base/logging.h"
#include "base/utfconvert.h"
#include "support/localsystem.h"
#include "support/scopedtempdir.h"

namespace {

// A Steam installation of the test's own (support/localsystem.h), installed once a test writes
// its library file.
class GamePathTest : public ::testing::Test {
 protected:
  // The root is chosen here but not installed, so a test that never calls Install or WriteVdf sees
  // no installation at all.
  void SetUp() override {
    ASSERT_TRUE(temp_.IsValid());
    dir_ = temp_.path();
    steam_.emplace(dir_);
    root_ = steam_->root();
  }
  // Tests whose log sink captures local vectors leave it set; clearing it here stops the sink from
  // writing to them after the test.
  void TearDown() override { logging::SetLogSinkForTesting(nullptr); }

  void WriteVdf(const std::string& text) {
    steam_->Install();
    std::filesystem::create_directories(root_ / "steamapps");
    std::ofstream(root_ / "steamapps/libraryfolders.vdf", std::ios::binary) << text;
  }
  std::filesystem::path Library(const std::string& name) {
    std::filesystem::create_directories(dir_ / name);
    return dir_ / name;
  }
  // Puts a game folder with one file into a library.
  static void AddGame(const std::filesystem::path& library, const std::string& name) {
    std::filesystem::create_directories(library / "steamapps/common" / name);
    // The file matters: a game folder with nothing in it does not count as a game.
    std::ofstream(library / "steamapps/common" / name / "PalServer.sh") << "#!/bin/sh\n";
  }
  // The path as Steam writes it on Windows: every separator a doubled backslash.
  static std::string Doubled(const std::filesystem::path& path) {
    // For example, "/tmp/x" becomes \\tmp\\x: two backslash characters replace each '/' or '\'.
    std::string text;
    for (char c : base::PathToUTF8(path))
      text += c == '/' || c == '\\' ? std::string("\\\\") : std::string(1, c);
    return text;
  }

  test_support::ScopedTempDir temp_;
  std::filesystem::path dir_, root_;
  std::optional<test_support::ScopedSteamRoot> steam_;
};

// In the first case the gap at 3 ends the list, so "/d" is dropped and the non-numbered key is
// ignored. In the second, the "2" before "1" is skipped and the later "2" is taken.
TEST(LibraryFolders, ParsesBothLayouts) {
  struct Case {
    const char* name;
    const char* vdf;
    std::vector<std::string> expected;
  } cases[] = {
      {"numbered lines 1, 2 and 4",
       "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\"1\"\n\t\"1\"\t\"/a\"\n\t\"2\"\t\"/b\"\n"
       "\t\"4\"\t\"/d\"\n}\n",
       {"/a", "/b"}},
      {"an out-of-sequence number does not advance",
       "\"2\" \"/b\"\n\"1\" \"/a\"\n\"2\" \"/b2\"\n",
       {"/a", "/b2"}},
      {"blocks with path lines, Windows spelling kept",
       "\"libraryfolders\"\r\n{\r\n\t\"0\"\r\n\t{\r\n\t\t\"path\"\t\t\"C:\\\\Program Files "
       "(x86)\\\\Steam\"\r\n"
       "\t\t\"label\"\t\t\"\"\r\n\t}\r\n\t\"1\"\r\n\t{\r\n\t\t\"path\"\t\t\"/games/"
       "lib\"\r\n\t}\r\n}\r\n",
       {"C:\\\\Program Files (x86)\\\\Steam", "/games/lib"}},
      {"three tokens are ignored, also for path",
       "\"path\" \"/x\" \"extra\"\n\"path\" \"/y\"\n",
       {"/y"}},
      {"path is case-sensitive; no escapes", "\"Path\" \"/x\"\n\"path\" \"/a\\\" \"b\"\n", {}},
      {"a numbered path line counts twice", "\"1\" \"/a\"\n", {"/a"}},
      {"numbers of two digits never match",
       "\"1\" \"/1\"\n\"2\" \"/2\"\n\"3\" \"/3\"\n\"4\" \"/4\"\n\"5\" \"/5\"\n\"6\" \"/6\"\n\"7\" "
       "\"/7\"\n"
       "\"8\" \"/8\"\n\"9\" \"/9\"\n\"10\" \"/10\"\n\":\" \"/colon\"\n",
       {"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9", "/colon"}},
      {"unterminated quotes", "\"path\" \"/x\n\"", {}},
  };
  // The parser keeps Windows spellings verbatim. A backslash is no escape, so "/a\" "b" is a
  // three-token line and is dropped, and after "9" the next line accepted is ":" rather than "10".
  for (const Case& c : cases) {
    EXPECT_EQ(ParseLibraryFolders(c.vdf), c.expected) << c.name;
  }

  // On Linux the backslashes of a file written on Windows, doubled or not, are separators;
  // Windows takes the path as written.
  const bool as_written = std::filesystem::path::preferred_separator == '\\';
  const struct {
    const char* text;
    const char* on_linux;
  } paths[] = {
      {"\\\\srv\\\\games\\\\lib", "/srv/games/lib"},
      {"C:\\\\Steam", "C:/Steam"},
      {"/plain//path/", "/plain//path/"},
  };
  for (const auto& path : paths) {
    EXPECT_EQ(LibraryPathFromVdf(path.text).native(),
              std::filesystem::path(as_written ? path.text : path.on_linux).native())
        << path.text;
  }
}

TEST_F(GamePathTest, NoSteam) {
  std::filesystem::path path = "unchanged";
  EXPECT_FALSE(ReadSteamPathValue(&path));
  EXPECT_EQ(ReadSteamPath(), "");
  EXPECT_TRUE(GetSteamLibraries().empty());
  GameFolderMap map{{"/kept", "Kept"}};
  // Without an installed root nothing is found: the call returns 0 and the map keeps its one
  // entry.
  EXPECT_EQ(FindGameFolders("PalServer", &map), 0u);
  EXPECT_EQ(map.size(), 1u);
}

// A root with no library file, or with an empty one, is its own only library.
TEST_F(GamePathTest, RootWithoutLibraryFile) {
  steam_->Install();
  EXPECT_EQ(ReadSteamPath(), root_);
  EXPECT_EQ(GetSteamLibraries(), std::vector<std::filesystem::path>{root_});
  WriteVdf("");
  EXPECT_EQ(GetSteamLibraries(), std::vector<std::filesystem::path>{root_});
}

TEST_F(GamePathTest, LibrariesAreCountedOnce) {
  std::filesystem::path lib = Library("lib");
  std::filesystem::path other = Library("other");
  // The root again (Windows spelling), the library under three spellings, a missing one, and
  // "steamapps" found without regard to case.
  std::filesystem::create_directories(root_);
  // The expected result is root, lib and other. The doubled spelling of the root, the other two
  // spellings of lib and the missing folder add nothing.
  WriteVdf(
      "\"libraryfolders\"\n{\n"
      "\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" +
      Doubled(root_) +
      "\"\n\t}\n"
      "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
      lib.string() +
      "\"\n\t}\n"
      "\t\"2\"\n\t{\n\t\t\"path\"\t\t\"" +
      Doubled(lib) +
      "\"\n\t}\n"
      "\t\"3\"\n\t{\n\t\t\"path\"\t\t\"" +
      dir_.string() +
      "//lib/\"\n\t}\n"
      "\t\"4\"\n\t{\n\t\t\"path\"\t\t\"" +
      (dir_ / "missing").string() +
      "\"\n\t}\n"
      "\t\"5\"\n\t{\n\t\t\"path\"\t\t\"" +
      other.string() + "\"\n\t}\n}\n");
  // The folder is renamed after the file is written, so the library file must be found through a
  // differently cased folder name.
  std::filesystem::rename(root_ / "steamapps", root_ / "SteamApps");
  EXPECT_EQ(GetSteamLibraries(), (std::vector<std::filesystem::path>{root_, lib, other}));
}

TEST_F(GamePathTest, OldLayoutNumberedLines) {
  std::filesystem::path a = Library("a"), b = Library("b"), d = Library("d");
  WriteVdf("\"LibraryFolders\"\n{\n\t\"1\"\t\t\"" + a.string() + "\"\n\t\"2\"\t\t\"" + b.string() +
           "\"\n\t\"4\"\t\t\"" + d.string() + "\"\n}\n");
  // The gap at 3 stops the numbered list, so d is never reached; the root comes first.
  EXPECT_EQ(GetSteamLibraries(), (std::vector<std::filesystem::path>{root_, a, b}));
}

TEST_F(GamePathTest, FindsNonEmptyGameFoldersInPathOrder) {
  std::filesystem::path b = Library("b_lib"), a = Library("a_lib"), empty = Library("empty_lib");
  AddGame(b, "PalServer");
  AddGame(a, "PalServer");
  AddGame(a, "Other");
  std::filesystem::create_directories(empty / "steamapps/common/PalServer");  // empty: not a game
  WriteVdf("\"path\" \"" + b.string() + "\"\n\"path\" \"" + empty.string() + "\"\n\"path\" \"" +
           a.string() + "\"\n");
  GameFolderMap map;
  // The count is 2 for the two non-empty game folders; the empty library's folder is skipped.
  EXPECT_EQ(FindGameFolders("PalServer", &map), 2u);
  // The map is ordered by path text, so a_lib comes before b_lib even though the file lists b
  // first.
  EXPECT_EQ(map, (GameFolderMap{{a / "steamapps/common/PalServer", "PalServer"},
                                {b / "steamapps/common/PalServer", "PalServer"}}));
  // A folder the map holds already is not added again; another game's is added to them.
  EXPECT_EQ(FindGameFolders("PalServer", &map), 2u);
  EXPECT_EQ(FindGameFolders("Other", &map), 3u);
  EXPECT_EQ(map, (GameFolderMap{{a / "steamapps/common/Other", "Other"},
                                {a / "steamapps/common/PalServer", "PalServer"},
                                {b / "steamapps/common/PalServer", "PalServer"}}));
}

TEST_F(GamePathTest, FindsGameFoldersOnceEach) {
  if (!test_support::CanMakeLinks())
    GTEST_SKIP() << "needs symbolic links";
  std::filesystem::path b = Library("b_lib"), a = Library("a_lib"), empty = Library("empty_lib");
  // z_link points at a and is listed before a, so a is the library dropped as the same folder.
  std::filesystem::create_directory_symlink(a, dir_ / "z_link");
  AddGame(a, "PalServer");
  AddGame(b, "palserver");
  std::filesystem::create_directories(empty / "steamapps/common/PalServer");  // empty: not a game
  WriteVdf("\"1\" \"" + b.string() + "\"\n\"2\" \"" + (dir_ / "z_link").string() + "\"\n\"3\" \"" +
           a.string() + "\"\n\"4\" \"" + empty.string() + "\"\n");
  // The symlinked library is a library of its own (it is reached first), so "a" is dropped there.
  ASSERT_EQ(GetSteamLibraries(),
            (std::vector<std::filesystem::path>{root_, b, dir_ / "z_link", empty}));

  GameFolderMap map;
  // The game name is matched without case, so "palserver" in b is found, and the map stores the
  // name as asked.
  EXPECT_EQ(FindGameFolders("PALServer", &map), 2u);
  std::vector<std::filesystem::path> paths;
  for (const auto& [path, name] : map) {
    paths.push_back(path);
    EXPECT_EQ(name, "PALServer");
  }
  // Ordered by path text; spelled with the names on disk.
  EXPECT_EQ(paths,
            (std::vector<std::filesystem::path>{b / "steamapps/common/palserver",
                                                dir_ / "z_link/steamapps/common/PalServer"}));
}

TEST_F(GamePathTest, SameGameFolderThroughTwoLibraries) {
  if (!test_support::CanMakeLinks())
    GTEST_SKIP() << "needs symbolic links";
  // Two libraries that are distinct folders but whose game folders are one (a linked game folder).
  std::filesystem::path a = Library("a"), b = Library("b");
  AddGame(a, "PalServer");
  std::filesystem::create_directories(b / "steamapps/common");
  std::filesystem::create_directory_symlink(a / "steamapps/common/PalServer",
                                            b / "steamapps/common/PalServer");
  WriteVdf("\"path\" \"" + b.string() + "\"\n\"path\" \"" + a.string() + "\"\n");
  GameFolderMap map;
  EXPECT_EQ(FindGameFolders("PalServer", &map), 1u);
  // Reported under the path found first in map order: b's, found first, stays.
  EXPECT_EQ(map.begin()->first, b / "steamapps/common/PalServer");
}

TEST_F(GamePathTest, UnknownIdentityCountsAsSame) {
  std::vector<std::string> warnings;
  logging::SetLogSinkForTesting([&](logging::LogSeverity severity, const std::string& line) {
    if (severity == logging::LOG_WARNING)
      warnings.push_back(line);
  });
  std::filesystem::path x = Library("x");
  // A path that cannot be examined counts as the same as anything, in either argument order; two
  // spellings of one folder are also the same.
  EXPECT_TRUE(IsSameFile(dir_ / "gone", dir_));
  EXPECT_TRUE(IsSameFile(dir_, dir_ / "gone"));
  EXPECT_FALSE(IsSameFile(dir_, x));
  EXPECT_TRUE(IsSameFile(x, dir_.string() + "//x/"));

  // An entry of the map that can no longer be examined drops every further candidate.
  std::filesystem::path a = Library("a");
  AddGame(a, "PalServer");
  WriteVdf("\"path\" \"" + a.string() + "\"\n");
  // By the rule above, the unexaminable entry matches every candidate, so a's game folder is taken
  // as already present and nothing is added.
  GameFolderMap map{{dir_ / "deleted", "PalServer"}};
  EXPECT_EQ(FindGameFolders("PalServer", &map), 1u);
  EXPECT_EQ(map.begin()->first, dir_ / "deleted");
  // The first warning comes from the IsSameFile calls above. It names the failed system call,
  // which differs by platform, and the path that failed.
  ASSERT_GE(warnings.size(), 1u);
  const std::string call =
      std::filesystem::path::preferred_separator == '\\' ? "CreateFile" : "stat";
  EXPECT_NE(warnings[0].find(call + " failed " + base::PathToUTF8(dir_ / "gone")),
            std::string::npos)
      << warnings[0];
}

}  // namespace
