#include "tool_edit_pal_server/localserversettings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/fileutil.h"
#include "base/logging.h"
#include "platform/privateprofile.h"
#include "support/localsystem.h"
#include "support/scopedtempdir.h"
#include "support/testutil.h"

namespace {

using Pairs = std::vector<WorldSettingsStore::Pair>;

// A settings file as a current dedicated server writes it: CR LF, other sections around, many
// keys the form does not know, a parenthesised list, quoted values with commas, an escaped quote
// and empty strings.
std::string ServerFile() {
  std::string text;
  EXPECT_TRUE(base::ReadFileToString(
      std::filesystem::path(QUILLOR_FIXTURES) / "settings/PalWorldSettings-server.ini", &text));
  return text;
}

// Some keys of the settings form.
bool IsFormKey(std::string_view key) {
  static const std::set<std::string, std::less<>> keys = {
      "Difficulty",    "DayTimeSpeedRate",   "ExpRate",           "DeathPenalty",
      "bIsPvP",        "ServerPlayerMaxNum", "ServerName",        "ServerDescription",
      "AdminPassword", "ServerPassword",     "RCONPort",          "CrossplayPlatforms",
      "RCONEnabled",   "PalCaptureRate",     "NightTimeSpeedRate"};
  return keys.contains(key);
}

class LocalServerSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.IsValid());
    logging::SetLogSinkForTesting([this](logging::LogSeverity severity, const std::string& line) {
      if (severity == logging::LOG_WARNING)
        warnings_.push_back(line);
    });
  }
  void TearDown() override { logging::SetLogSinkForTesting(nullptr); }

  // The dedicated server's config folder for `platform_folder` in the Steam root.
  std::filesystem::path ServerConfig(const std::string& platform_folder) const {
    return steam_.root() / "steamapps/common/PalServer/Pal/Saved/Config" / platform_folder;
  }
  void WriteServerFile(const std::string& platform_folder, const std::string& text) {
    std::filesystem::create_directories(ServerConfig(platform_folder));
    ASSERT_TRUE(
        test_support::WriteFile(ServerConfig(platform_folder) / "PalWorldSettings.ini", text));
  }

  test_support::ScopedTempDir temp_;
  test_support::ScopedSteamRoot steam_{temp_.path()};
  std::vector<std::string> warnings_;
};

TEST_F(LocalServerSettingsTest, ReadsTheGamesFileKeepingQuotesAndListsWhole) {
  Pairs pairs = ReadGameWorldSettings(ServerFile(), IsFormKey, "server.ini");
  EXPECT_EQ(pairs, (Pairs{{"Difficulty", "None"},
                          {"DayTimeSpeedRate", "1.000000"},
                          {"NightTimeSpeedRate", "1.000000"},
                          {"ExpRate", "2.000000"},
                          {"PalCaptureRate", "1.500000"},
                          {"DeathPenalty", "None"},
                          {"bIsPvP", "False"},
                          {"ServerPlayerMaxNum", "16"},
                          {"AdminPassword", "\"adminpw1\""},
                          {"ServerPassword", "\"\""},
                          {"RCONEnabled", "True"},
                          {"RCONPort", "25575"}}));

  // Left out, each named: a name with a comma, a description with escaped quotes and a list the
  // settings text cannot carry. Keys the form does not know are skipped without a word.
  ASSERT_EQ(warnings_.size(), 3u);
  const char* left_out[] = {"ServerName", "ServerDescription", "CrossplayPlatforms"};
  for (size_t i = 0; i < std::size(left_out); ++i) {
    EXPECT_NE(warnings_[i].find(left_out[i]), std::string::npos) << warnings_[i];
    EXPECT_NE(warnings_[i].find("server.ini"), std::string::npos) << warnings_[i];
    EXPECT_EQ(warnings_[i].find("My, Server"), std::string::npos) << warnings_[i];
  }

  // What is taken goes out exactly: the store's text reads back as the same pairs.
  WorldSettingsStore store;
  for (const auto& pair : pairs)
    ASSERT_TRUE(store.Set(pair.key, pair.value)) << pair.key;
  WorldSettingsStore read_back;
  ASSERT_TRUE(read_back.LoadFromSettingsText(store.ToSettingsText()));
  EXPECT_EQ(read_back.pairs(), pairs);
}

TEST_F(LocalServerSettingsTest, FilesWithoutUsableSettingsGiveNothing) {
  const char* texts[] = {
      "",
      "[/Script/Pal.PalGameWorldSettings]\r\n",
      "[/Script/Pal.PalGameWorldSettings]\r\nOptionSettings=Difficulty=None\r\n",
      "[/Script/Pal.PalGameWorldSettings]\r\nOptionSettings=(BuildObjectHpRate=1.0)\r\n",
      "[Other]\r\nOptionSettings=(ExpRate=2.0)\r\n",
      // An unclosed quote takes the rest with it, which is then left out whole.
      "[/Script/Pal.PalGameWorldSettings]\nOptionSettings=(ServerName=\"open,ExpRate=2.0)\n",
  };
  for (const char* text : texts)
    EXPECT_TRUE(ReadGameWorldSettings(text, IsFormKey, "f").empty()) << text;
}

// Where the window's settings start: the local copy, else the local server's own file (the Linux
// server's, else the Windows server's), else the default text, else nothing (the schema defaults).
TEST_F(LocalServerSettingsTest, SeedingOrder) {
  const std::filesystem::path copy = temp_.path() / "copy.ini";
  int default_reads = 0;
  auto read_default = [&](const std::string&, std::string* bytes) {
    ++default_reads;
    *bytes = "[/Script/Pal.PalGameWorldSettings]\r\nOptionSettings=(ExpRate=3.000000)\r\n";
    return true;
  };
  auto seed = [](WorldSettingsStore* store) { return SeedFromLocalServer(store, IsFormKey); };
  auto start = [&] {
    WorldSettingsStore store;
    LoadInitialWorldSettings(&store, copy, read_default, seed);
    return store.Get("ExpRate");
  };

  EXPECT_TRUE(FindLocalServerSettingsFiles().empty());
  EXPECT_EQ(start(), "3.000000");
  EXPECT_EQ(default_reads, 1);

  // A fresh server's empty file, then the Windows server's settings.
  steam_.Install();
  WriteServerFile("LinuxServer", "");
  EXPECT_EQ(start(), "3.000000");
  WriteServerFile("WindowsServer", ServerFile());
  EXPECT_EQ(start(), "2.000000");
  EXPECT_EQ(default_reads, 2);
  WriteServerFile("LinuxServer",
                  "[/Script/Pal.PalGameWorldSettings]\nOptionSettings=(ExpRate=4.000000)\n");
  EXPECT_EQ(
      FindLocalServerSettingsFiles(),
      (std::vector<std::filesystem::path>{ServerConfig("LinuxServer") / "PalWorldSettings.ini",
                                          ServerConfig("WindowsServer") / "PalWorldSettings.ini"}));
  EXPECT_EQ(start(), "4.000000");

  ASSERT_TRUE(platform::WriteProfileString(WorldSettingsStore::kSection, WorldSettingsStore::kKey,
                                           "(ExpRate=5.000000)", copy));
  EXPECT_EQ(start(), "5.000000");
  EXPECT_EQ(default_reads, 2);
}

}  // namespace
