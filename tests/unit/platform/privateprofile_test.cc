/*
 * Checks the INI-style profile helpers. FindProfileValue and SetProfileValue are tested on text in
 * memory, then GetProfileString and WriteProfileString on real files in a fresh temporary folder.
 * The text cases expect a leading byte-order mark to be skipped, names matched without regard to
 * case, values trimmed and stripped of one matching pair of quotes, and every other line kept byte
 * for byte. The file cases expect a new file with mode 0600, an existing file's mode and line
 * endings kept, and no write at all for input that would add lines, sections or keys.
 */
#include "platform/privateprofile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/fileutil.h"
#include "support/localsystem.h"
#include "support/scopedtempdir.h"

namespace platform {
namespace {

class PrivateProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.IsValid());
    dir_ = temp_.path();
  }

  static std::string Read(const std::filesystem::path& path) {
    std::string content;
    base::ReadFileToString(path, &content);
    return content;
  }
  static void Write(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  // Masks the status down to the permission bits, so the result compares directly with octal modes
  // such as 0600.
  static unsigned Mode(const std::filesystem::path& path) {
    return static_cast<unsigned>(std::filesystem::status(path).permissions() &
                                 std::filesystem::perms::all);
  }

  test_support::ScopedTempDir temp_;
  std::filesystem::path dir_;
};

TEST(PrivateProfileText, FindsValues) {
  const std::string content =
      "\xEF\xBB\xBF; comment\r\n"
      "[Other]\r\nKey=other\r\n"
      "[ /Script/Pal.PalGameWorldSettings ]\r\n"
      "  OptionSettings =  (a=1)  \r\n"
      "Empty=\r\n"
      "Quoted= \"(a=1)\" \r\nSingle='x'\r\nHalf=\"x\r\nMixed=\"x'\r\n"
      "[/script/pal.palgameworldsettings]\r\nLater=ignored\r\n";
  // Each case gives the value FindProfileValue is expected to return. An empty string stands both
  // for an empty value and for a missing section or key.
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"/Script/Pal.PalGameWorldSettings", "OptionSettings", "(a=1)"},
      {"/SCRIPT/pal.palgameworldsettings", "optionsettings", "(a=1)"},  // names without case
      {"/Script/Pal.PalGameWorldSettings", "Empty", ""},
      {"/Script/Pal.PalGameWorldSettings", "Quoted", "(a=1)"},
      {"/Script/Pal.PalGameWorldSettings", "Single", "x"},
      {"/Script/Pal.PalGameWorldSettings", "Half", "\"x"},
      {"/Script/Pal.PalGameWorldSettings", "Mixed", "\"x'"},
      {"/Script/Pal.PalGameWorldSettings", "Later", ""},  // only the first section of a name
      {"/Script/Pal.PalGameWorldSettings", "Key", ""},
      {"Missing", "OptionSettings", ""},
      {"Other", "Key", "other"},
  };
  // Streams the section and key into any failure, so the failing row can be told apart from the
  // others.
  for (const Case& c : cases) {
    EXPECT_EQ(FindProfileValue(content, c.section, c.key), c.value) << c.section << " " << c.key;
  }
  EXPECT_EQ(FindProfileValue("", "S", "K"), "");
}

// Each case sets K=v in section S. The expected text shows that the existing line ending is
// reused, that a new key goes after the last key line rather than after trailing blank lines, and
// that a missing section is appended at the end.
TEST(PrivateProfileText, SetKeepsEverythingElse) {
  struct Case {
    const char* name;
    const char* before;
    const char* after;
  } cases[] = {
      {"empty file", "", "[S]\nK=v\n"},
      {"replace, CR LF kept", "; top\r\n[S]\r\nA=1\r\n k = old \r\nB=2\r\n",
       "; top\r\n[S]\r\nA=1\r\nK=v\r\nB=2\r\n"},
      {"insert before the blank lines", "[S]\nA=1\n\n\n[T]\nK=t\n",
       "[S]\nA=1\nK=v\n\n\n[T]\nK=t\n"},
      {"insert into a header-only section at the end", "[S]", "[S]\nK=v"},
      {"append a section", "[T]\r\nX=1", "[T]\r\nX=1\r\n[S]\r\nK=v\r\n"},
      {"comments and odd lines stay", "[S]\n;K=c\nnot a pair\n", "[S]\n;K=c\nnot a pair\nK=v\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetProfileValue(c.before, "S", "K", "v"), c.after) << c.name;
  }
}

TEST_F(PrivateProfileTest, MissingFileReadsEmpty) {
  EXPECT_EQ(GetProfileString("S", "K", dir_ / "none.ini"), "");
  EXPECT_EQ(GetProfileString("S", "K", dir_), "");  // a folder is no file
}

TEST_F(PrivateProfileTest, WriteCreatesAPrivateFileAndReadsBackLongValues) {
  const std::filesystem::path file = dir_ / "copy.ini";
  // The value is 100002 characters long and must come back whole, not cut to some shorter buffer
  // length.
  const std::string long_value = "(" + std::string(100000, 'x') + ")";
  ASSERT_TRUE(WriteProfileString("S", "K", long_value, file));
  EXPECT_EQ(GetProfileString("S", "K", file), long_value);
  if (test_support::FilesHaveModes()) {
    EXPECT_EQ(Mode(file), 0600u);
  }

  // Overwriting the file written above replaces the long value. The exact text shows that a file
  // the helper creates uses LF line endings.
  ASSERT_TRUE(WriteProfileString("S", "K", "short", file));
  EXPECT_EQ(Read(file), "[S]\nK=short\n");
  // Only the file itself is left in the folder: no temporary file lingers.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(PrivateProfileTest, WriteKeepsOtherContentAndMode) {
  const std::filesystem::path file = dir_ / "game.ini";
  Write(file, "[A]\r\nX=1\r\n[S]\r\nK=old\r\nY=2\r\n");
  // 0644 differs from the 0600 given to new files, so the check after the write shows that the
  // existing mode was kept.
  std::filesystem::permissions(file, std::filesystem::perms(0644));
  ASSERT_TRUE(WriteProfileString("S", "K", "new", file));
  EXPECT_EQ(Read(file), "[A]\r\nX=1\r\n[S]\r\nK=new\r\nY=2\r\n");
  if (test_support::FilesHaveModes()) {
    EXPECT_EQ(Mode(file), 0644u);
  }
}

// The four calls put in a newline in the value, an '=' in the key, a ']' in the section, or an
// empty key. Each is refused, and the file is unchanged afterwards.
TEST_F(PrivateProfileTest, RefusesWhatWouldBreakTheFile) {
  const std::filesystem::path file = dir_ / "copy.ini";
  Write(file, "[S]\nK=keep\n");
  EXPECT_FALSE(WriteProfileString("S", "K", "a\nInjected=1", file));
  EXPECT_FALSE(WriteProfileString("S", "K=", "v", file));
  EXPECT_FALSE(WriteProfileString("S]", "K", "v", file));
  EXPECT_FALSE(WriteProfileString("S", "", "v", file));
  EXPECT_EQ(Read(file), "[S]\nK=keep\n");

  // A path that cannot be read as a file is never replaced; a missing folder cannot be written.
  std::filesystem::create_directory(dir_ / "folder.ini");
  EXPECT_FALSE(WriteProfileString("S", "K", "v", dir_ / "folder.ini"));
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "folder.ini"));
  EXPECT_FALSE(WriteProfileString("S", "K", "v", dir_ / "missing" / "copy.ini"));
}

}  // namespace
}  // namespace platform
