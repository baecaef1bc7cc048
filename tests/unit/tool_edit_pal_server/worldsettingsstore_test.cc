/*
 * Tests for WorldSettingsStore, which holds the game's OptionSettings value as an ordered list of
 * key/value pairs and moves it between text, a private profile file and the form. The Parse and
 * Text tests run on bare stores. The fixture points data protection at a key file in a temporary
 * folder and records warnings and errors through a log sink, so tests can count them and check
 * that no password appears in them. Tests that name another key file before a load or a read make
 * passwords seal or open under a different key. The last tests cover the initial load's fallback,
 * the temp file path rule, file names and the three presets shipped as files.
 */
#include "tool_edit_pal_server/worldsettingsstore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "base/fileutil.h"
#include "base/logging.h"
#include "platform/privateprofile.h"
#include "platform/userdataprotection.h"
#include "support/localsystem.h"
#include "support/scopedtempdir.h"
#include "tool_edit_pal_server/tempfilepath.h"

namespace {

using Pairs = std::vector<WorldSettingsStore::Pair>;

// Returns a file's raw bytes so tests can search them for a value that must never appear; whether
// the read succeeded is not checked.
std::string ReadFile(const std::filesystem::path& path) {
  std::string content;
  base::ReadFileToString(path, &content);
  return content;
}

// Each test gets its own temporary folder, key file and log capture.
class WorldSettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.IsValid());
    dir_ = temp_.path();
    // Every test starts sealing under user.key in its own folder; tests that switch key files
    // switch back to this path to open what they wrote.
    platform::UseDataProtectionKeyFile(dir_ / "user.key");
    // Warnings and errors are kept apart because some cases expect exactly one warning per
    // unopened password while others expect errors naming each key.
    logging::SetLogSinkForTesting([this](logging::LogSeverity severity, const std::string& line) {
      if (severity == logging::LOG_WARNING)
        warnings_.push_back(line);
      if (severity == logging::LOG_ERROR)
        errors_.push_back(line);
    });
  }
  void TearDown() override {
    // The sink is dropped and the key file reset before temp_ removes the folder, so later tests
    // in the process do not log here or seal with a key in a deleted folder.
    logging::SetLogSinkForTesting(nullptr);
    platform::UseDataProtectionKeyFile({});
  }

  // Declared before dir_, which SetUp copies from its path.
  test_support::ScopedTempDir temp_;
  // A store with a server name and the two passwords, written to `file`.
  static WorldSettingsStore WritePasswords(const std::filesystem::path& file,
                                           const std::string& admin, const std::string& server) {
    // The order ServerName, AdminPassword, ServerPassword is relied on: the pairs reader below
    // takes index 2 as ServerPassword. The returned store still holds the clear values, so tests
    // compare a reload against it.
    WorldSettingsStore store;
    EXPECT_TRUE(store.Set("ServerName", "\"Pals\""));
    EXPECT_TRUE(store.Set("AdminPassword", admin));
    EXPECT_TRUE(store.Set("ServerPassword", server));
    EXPECT_TRUE(store.WriteToProfile(file));
    return store;
  }
  // The settings as the local copy holds them, passwords unopened.
  static WorldSettingsStore ReadRaw(const std::filesystem::path& file) {
    // Reads the profile string directly and parses it, bypassing LoadFromProfile, so passwords
    // show in the form the file stores them.
    WorldSettingsStore raw;
    EXPECT_TRUE(raw.ParseOptionSettings(
        platform::GetProfileString(WorldSettingsStore::kSection, WorldSettingsStore::kKey, file)));
    return raw;
  }

  std::filesystem::path dir_;
  std::vector<std::string> warnings_;
  std::vector<std::string> errors_;
};

// The first and last characters are dropped without being checked, the rest is split on commas,
// each piece must hold exactly one equals sign, and both sides are trimmed. For example
// "(a=1,b=2=3,c=3)" gives the pieces a=1, b=2=3 and c=3; the middle one has two equals signs and
// is dropped, leaving a and c.
TEST(WorldSettingsStoreParse, Grammar) {
  struct Case {
    const char* name;
    const char* text;
    bool result;
    Pairs pairs;
  } cases[] = {
      {"too short", "()", false, {}},
      {"three characters, no pair", "(a)", true, {}},
      {"blanks around commas and equals",
       "( Difficulty = None ,\tExpRate= 2.000000 )",
       true,
       {{"Difficulty", "None"}, {"ExpRate", "2.000000"}}},
      {"two commas in a row", "(a=1,,b=2)", true, {{"a", "1"}, {"b", "2"}}},
      {"two equals signs", "(a=1,b=2=3,c=3)", true, {{"a", "1"}, {"c", "3"}}},
      {"no equals sign", "(a=1,junk,c=3)", true, {{"a", "1"}, {"c", "3"}}},
      {"first and last character unchecked", "xa=1,b=2y", true, {{"a", "1"}, {"b", "2"}}},
      {"empty key and empty value kept", "(=5,k=)", true, {{"", "5"}, {"k", ""}}},
      {"quoted strings verbatim",
       "(ServerName=\"My Server\",ServerDescription=\"\")",
       true,
       {{"ServerName", "\"My Server\""}, {"ServerDescription", "\"\""}}},
      {"wide white space trimmed", "(\u3000a\u00A0=\u2009b\u205F)", true, {{"a", "b"}}},
      {"white space only", "(  \t )", true, {}},
      {"duplicates kept", "(k=1,k=2)", true, {{"k", "1"}, {"k", "2"}}},
  };
  for (const Case& c : cases) {
    // A fresh store per case, since a successful parse appends to what is already held.
    WorldSettingsStore store;
    EXPECT_EQ(store.ParseOptionSettings(c.text), c.result) << c.name;
    EXPECT_EQ(store.pairs(), c.pairs) << c.name;
  }

  // A failed parse leaves earlier pairs alone; a later one appends.
  WorldSettingsStore store;
  ASSERT_TRUE(store.ParseOptionSettings("(a=1)"));
  EXPECT_FALSE(store.ParseOptionSettings("()"));
  ASSERT_TRUE(store.ParseOptionSettings("(b=2)"));
  EXPECT_EQ(store.pairs(), (Pairs{{"a", "1"}, {"b", "2"}}));
}

TEST(WorldSettingsStoreParse, DuplicateKeysUseTheFirst) {
  // Get and Set act on the first pair with a key; later duplicates stay in place untouched.
  WorldSettingsStore store;
  ASSERT_TRUE(store.ParseOptionSettings("(k=1,x=0,k=2)"));
  EXPECT_EQ(store.Get("k"), "1");
  EXPECT_EQ(store.Get("K"), "");  // exact comparison
  EXPECT_TRUE(store.Set("k", "3"));
  // Set replaces the value where the pair stands, so order and the second k are unchanged.
  EXPECT_EQ(store.OptionSettingsValue(), "(k=3,x=0,k=2)");
}

TEST(WorldSettingsStoreText, OrderAndTexts) {
  // An empty store still gives the section line, CRLF and an empty OptionSettings value, with no
  // line break after it.
  WorldSettingsStore store;
  EXPECT_EQ(store.ToSettingsText(), "[/Script/Pal.PalGameWorldSettings]\r\nOptionSettings=()");
  EXPECT_EQ(store.OptionSettingsValue(), "()");

  ASSERT_TRUE(store.ParseOptionSettings("(Difficulty=Hard,Unknown=kept)"));
  // Keys not yet held are appended in the order of their first Set, after the parsed ones, and
  // unknown keys survive.
  EXPECT_TRUE(store.Set("ExpRate", "2.000000"));
  EXPECT_TRUE(store.Set("Difficulty", "None"));
  EXPECT_TRUE(store.Set("bIsPvP", "False"));
  EXPECT_TRUE(store.Set("bIsPvP", "True"));  // a key set twice appears once, with the last value
  EXPECT_EQ(store.ToSettingsText(),
            "[/Script/Pal.PalGameWorldSettings]\r\n"
            "OptionSettings=(Difficulty=None,Unknown=kept,ExpRate=2.000000,bIsPvP=True)");
}

// A refused Set returns false and keeps the old value. Each carried value is written and reloaded,
// and the reload must give back exactly the same pairs.
TEST_F(WorldSettingsStoreTest, SetRefusesWhatTheFormatCannotCarry) {
  struct Case {
    const char* value;
    bool carried;
  } cases[] = {
      {"1.000000", true},
      {"", true},
      {"\"\"", true},
      {"\"My Server: 24/7 (EU) - welcome!\"", true},
      {"\"  spaces inside quotes  \"", true},
      {"\"Pals\u3000\u00e9t\u00e9\"", true},
      {"\"a,b\"", false},         // would become two pieces
      {"\"a=b\"", false},         // would become a piece with two equals signs
      {"\"say \"hi\"\"", false},  // would end the game's string early
      {"\"open", false},
      {"plain\"", false},
      {"\"line\nbreak\"", false},
      {"\"tab\tinside\"", false},
      {" 1.0", false},  // white space at an end would be trimmed away
      {"1.0\u3000", false},
      {"\"bad \xFF utf8\"", false},
  };
  const std::filesystem::path file = dir_ / "copy.ini";
  // The same file is overwritten in every case, so each reload sees only that case's write.
  for (const Case& c : cases) {
    WorldSettingsStore store;
    ASSERT_TRUE(store.Set("ServerName", "\"old\""));
    EXPECT_EQ(store.Set("ServerName", c.value), c.carried) << c.value;
    EXPECT_EQ(store.Get("ServerName"), c.carried ? c.value : "\"old\"") << c.value;
    // What is carried comes back unchanged, as one setting.
    ASSERT_TRUE(store.Set("Next", "1"));
    ASSERT_TRUE(store.WriteToProfile(file));
    WorldSettingsStore loaded;
    ASSERT_TRUE(loaded.LoadFromProfile(file));
    EXPECT_EQ(loaded.pairs(), store.pairs()) << c.value;
  }
  // Keys are refused for the same reasons as values, and also when empty; a refused Set on an
  // empty store adds nothing.
  for (const char* key : {"", "a,b", "a=b", "\"k\"", " k", "k\n"}) {
    WorldSettingsStore store;
    EXPECT_FALSE(store.Set(key, "1")) << key;
    EXPECT_TRUE(store.pairs().empty());
  }
  // The warnings never hold the refused value.
  for (const std::string& line : warnings_)
    EXPECT_EQ(line.find("say"), std::string::npos);
}

TEST_F(WorldSettingsStoreTest, ProfileRoundTrip) {
  // Loading a file that does not exist returns false and leaves the store as it was.
  const std::filesystem::path file = dir_ / "NorrPalServerConfig.ini";
  WorldSettingsStore missing;
  EXPECT_FALSE(missing.LoadFromProfile(file));

  WorldSettingsStore empty;
  ASSERT_TRUE(empty.WriteToProfile(file));
  EXPECT_EQ(
      platform::GetProfileString(WorldSettingsStore::kSection, WorldSettingsStore::kKey, file),
      "()");
  EXPECT_FALSE(missing.LoadFromProfile(file));  // "()" counts as no settings

  WorldSettingsStore store;
  // A 5000-character value checks that long profile strings come back whole.
  const std::string description = "\"" + std::string(5000, 'd') + "\"";
  ASSERT_TRUE(store.Set("Difficulty", "None"));
  ASSERT_TRUE(store.Set("ServerDescription", description));
  ASSERT_TRUE(store.Set("ExpRate", "1.000000"));
  ASSERT_TRUE(store.WriteToProfile(file));
  WorldSettingsStore loaded;
  ASSERT_TRUE(loaded.LoadFromProfile(file));
  EXPECT_EQ(loaded.pairs(), store.pairs());
  EXPECT_EQ(loaded.Get("ServerDescription"), description);
}

// Both stored passwords must be non-empty and hold only upper-case hexadecimal, including the
// empty one, two quotes, which is sealed like any other value.
TEST_F(WorldSettingsStoreTest, PasswordsAreNeverWrittenInTheClear) {
  const std::filesystem::path file = dir_ / "copy.ini";
  WorldSettingsStore store = WritePasswords(file, "\"hunter2admin\"", "\"\"");

  const std::string content = ReadFile(file);
  EXPECT_EQ(content.find("hunter2admin"), std::string::npos);
  WorldSettingsStore raw = ReadRaw(file);
  EXPECT_EQ(raw.Get("ServerName"), "\"Pals\"");
  for (const char* key : {"AdminPassword", "ServerPassword"}) {
    const std::string stored = raw.Get(key);
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos) << stored;
  }

  WorldSettingsStore loaded;
  ASSERT_TRUE(loaded.LoadFromProfile(file));
  // Loading under the same key opens both passwords back to the values that were set, without a
  // warning.
  EXPECT_EQ(loaded.pairs(), store.pairs());
  EXPECT_NE(loaded.ToSettingsText().find("AdminPassword=\"hunter2admin\""), std::string::npos);
  EXPECT_TRUE(warnings_.empty());
}

// Whether a test can seal under a key of its own choosing: a key file. Windows seals with the
// user's profile key (DPAPI), and has no other to switch to.
bool CanChooseTheKey() { return !platform::DefaultDataProtectionKeyFile().empty(); }

// Another user's or machine's copy: the passwords stay sealed, with a warning without the value;
// nothing of them is sent, not even an empty value.
TEST_F(WorldSettingsStoreTest, AnotherUsersPasswordsStaySealed) {
  // Where the key is the user's profile key there is no second key to switch to.
  if (!CanChooseTheKey())
    GTEST_SKIP() << "the sealing key cannot be chosen";
  const std::filesystem::path file = dir_ / "copy.ini";
  WorldSettingsStore store = WritePasswords(file, "\"hunter2admin\"", "\"\"");
  WorldSettingsStore raw = ReadRaw(file);

  // A different key file makes the copy look like another user's: opening the sealed values fails.
  platform::UseDataProtectionKeyFile(dir_ / "someone-else.key");
  WorldSettingsStore foreign;
  ASSERT_TRUE(foreign.LoadFromProfile(file));
  for (const char* key : {"AdminPassword", "ServerPassword"}) {
    EXPECT_TRUE(foreign.IsUnopenedPassword(key)) << key;
    // Get gives an empty string, and ToSettingsText leaves the key out entirely rather than
    // sending an empty password.
    EXPECT_EQ(foreign.Get(key), "") << key;
    EXPECT_EQ(foreign.ToSettingsText().find(key), std::string::npos) << key;
  }
  EXPECT_FALSE(foreign.IsUnopenedPassword("ServerName"));
  EXPECT_EQ(foreign.ToSettingsText(),
            "[/Script/Pal.PalGameWorldSettings]\r\nOptionSettings=(ServerName=\"Pals\")");
  // One warning per password, naming the key but never holding the stored sealed text.
  ASSERT_EQ(warnings_.size(), 2u);
  EXPECT_NE(warnings_[0].find("AdminPassword"), std::string::npos);
  EXPECT_EQ(warnings_[0].find(raw.Get("AdminPassword")), std::string::npos);

  // Written back, they are kept as they were, and open again under their own key.
  ASSERT_TRUE(foreign.WriteToProfile(file));
  // Writing back keeps the sealed forms byte for byte, so the owner's key can still open them.
  EXPECT_EQ(ReadRaw(file).pairs(), raw.pairs());
  // A new value replaces the sealed one and is sent.
  ASSERT_TRUE(foreign.Set("ServerPassword", "\"new-pass\""));
  EXPECT_FALSE(foreign.IsUnopenedPassword("ServerPassword"));
  EXPECT_NE(foreign.ToSettingsText().find("ServerPassword=\"new-pass\""), std::string::npos);
  // The file still holds the write made before the new value was set, so under the first key both
  // passwords open to the values WritePasswords gave them.
  platform::UseDataProtectionKeyFile(dir_ / "user.key");
  WorldSettingsStore again;
  ASSERT_TRUE(again.LoadFromProfile(file));
  EXPECT_EQ(again.pairs(), store.pairs());
}

// The window loads the copy at start; the key (keyring or key file) is first needed when a value
// is read, and each way of reading opens the passwords.
TEST_F(WorldSettingsStoreTest, PasswordsAreOpenedOnFirstUse) {
  // For each way of reading: load while the key file points at a path that does not exist, check
  // that loading did not create it, then name the working key before the read. A load that opened
  // passwords at once would have used the wrong key.
  const std::filesystem::path file = dir_ / "copy.ini";
  WritePasswords(file, "\"hunter2admin\"", "\"pw\"");
  const std::filesystem::path later_key = dir_ / "not-yet.key";
  struct Reader {
    const char* name;
    std::function<std::string(WorldSettingsStore&)> read;
    std::string expected;
  };
  const Reader readers[] = {
      {"Get", [](WorldSettingsStore& s) { return s.Get("AdminPassword"); }, "\"hunter2admin\""},
      {"pairs", [](WorldSettingsStore& s) { return s.pairs()[2].value; }, "\"pw\""},
      {"ToSettingsText", [](WorldSettingsStore& s) { return s.ToSettingsText(); },
       "[/Script/Pal.PalGameWorldSettings]\r\nOptionSettings=(ServerName=\"Pals\","
       "AdminPassword=\"hunter2admin\",ServerPassword=\"pw\")"},
      // A value set before the first read stays, and is not overwritten by the sealed one.
      {"Set",
       [](WorldSettingsStore& s) {
         // Set before any read; the other password must still open from its sealed form.
         s.Set("AdminPassword", "\"changed\"");
         return s.Get("AdminPassword") + s.Get("ServerPassword");
       },
       "\"changed\"\"pw\""},
  };
  for (const Reader& reader : readers) {
    SCOPED_TRACE(reader.name);
    platform::UseDataProtectionKeyFile(later_key);
    WorldSettingsStore loaded;
    ASSERT_TRUE(loaded.LoadFromProfile(file));
    EXPECT_FALSE(std::filesystem::exists(later_key));
    platform::UseDataProtectionKeyFile(dir_ / "user.key");
    EXPECT_EQ(reader.read(loaded), reader.expected);
  }
  // Every reader opened both passwords, so no warning was logged.
  EXPECT_TRUE(warnings_.empty());
}

// When sealing fails the password is stored empty, errors name each key without its value, and no
// file anywhere in the folder holds a clear value.
TEST_F(WorldSettingsStoreTest, APasswordThatCannotBeSealedIsAskedForAgain) {
  if (!CanChooseTheKey())
    GTEST_SKIP() << "the sealing key cannot be made to fail";
  // No key can be had: the key file's folder would have to be made where a file stands (and the
  // keyring is never asked while a key file is named).
  std::ofstream(dir_ / "not-a-folder") << "";
  // The key file's folder would have to be a file that already exists, so no key can be made.
  platform::UseDataProtectionKeyFile(dir_ / "not-a-folder" / "user.key");

  const std::filesystem::path file = dir_ / "copy.ini";
  WritePasswords(file, "\"hunter2admin\"", "\"join-me-pals\"");

  // Kept empty, which the next start cannot open: the form then asks for the passwords again
  // rather than taking them as empty ones.
  WorldSettingsStore raw = ReadRaw(file);
  // Only the passwords are affected; other settings are written as usual.
  EXPECT_EQ(raw.Get("ServerName"), "\"Pals\"");
  EXPECT_EQ(raw.Get("AdminPassword"), "");
  EXPECT_EQ(raw.Get("ServerPassword"), "");
  platform::UseDataProtectionKeyFile(dir_ / "user.key");
  WorldSettingsStore loaded;
  ASSERT_TRUE(loaded.LoadFromProfile(file));
  // An empty stored password counts as unopened, as the empty case of StoredPasswordForms also
  // shows.
  EXPECT_TRUE(loaded.IsUnopenedPassword("AdminPassword"));
  EXPECT_TRUE(loaded.IsUnopenedPassword("ServerPassword"));

  // Every regular file is searched, the profile and any key file alike.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_)) {
    if (!entry.is_regular_file())
      continue;
    const std::string content = ReadFile(entry.path());
    EXPECT_EQ(content.find("hunter2admin"), std::string::npos) << entry.path();
    EXPECT_EQ(content.find("join-me-pals"), std::string::npos) << entry.path();
  }
  for (const char* key : {"AdminPassword", "ServerPassword"}) {
    bool named = false;
    for (const std::string& line : errors_)
      named = named || line.find(key) != std::string::npos;
    EXPECT_TRUE(named) << key;
  }
  for (const std::string& line : errors_) {
    EXPECT_EQ(line.find("hunter2admin"), std::string::npos) << line;
    EXPECT_EQ(line.find("join-me-pals"), std::string::npos) << line;
  }
}

// A quoted value is taken as clear text from an older copy and loads as is; anything else must be
// a sealed form that opens, otherwise the value loads empty, stays unopened and logs one warning.
TEST_F(WorldSettingsStoreTest, StoredPasswordForms) {
  struct Case {
    const char* stored;
    const char* loaded;
    bool unopened;  // kept sealed, with a warning
  } cases[] = {
      {"\"clear as older copies hold it\"", "\"clear as older copies hold it\"", false},
      {"\"\"", "\"\"", false},
      {"0123ABCD", "", true},  // hexadecimal, but not sealed by us
      {"xyz", "", true},
      {"", "", true},
  };
  const std::filesystem::path file = dir_ / "copy.ini";
  for (const Case& c : cases) {
    // Each case rewrites the whole value, with a second pair after the password, and clears the
    // warnings before loading.
    ASSERT_TRUE(platform::WriteProfileString(WorldSettingsStore::kSection, WorldSettingsStore::kKey,
                                             std::string("(AdminPassword=") + c.stored + ",b=1)",
                                             file));
    warnings_.clear();
    WorldSettingsStore store;
    ASSERT_TRUE(store.LoadFromProfile(file));
    EXPECT_EQ(store.Get("AdminPassword"), c.loaded) << c.stored;
    EXPECT_EQ(store.IsUnopenedPassword("AdminPassword"), c.unopened) << c.stored;
    EXPECT_EQ(warnings_.size(), c.unopened ? 1u : 0u) << c.stored;
  }
}

TEST_F(WorldSettingsStoreTest, InitialLoadFallsBackToTheDefaultText) {
  const std::filesystem::path file = dir_ / "copy.ini";
  // A default text with leading bytes before the section line and CRLF line ends, which the
  // initial load must still parse.
  const std::string default_text =
      "\xEF\xBB\xBF[/Script/"
      "Pal.PalGameWorldSettings]\r\nOptionSettings=(Difficulty=None,ExpRate=3.0)\r\n";
  int reads = 0;
  // Stands for the source of the default text; it counts calls so the test can see when the
  // fallback is used.
  auto reader = [&](const std::string& name, std::string* bytes) {
    ++reads;
    EXPECT_EQ(name, "PalWorldSettings.ini");
    *bytes = default_text;
    return true;
  };

  WorldSettingsStore seeded;
  // No copy yet, so the default text is read and parsed.
  LoadInitialWorldSettings(&seeded, file, reader);
  EXPECT_EQ(seeded.pairs(), (Pairs{{"Difficulty", "None"}, {"ExpRate", "3.0"}}));

  ASSERT_TRUE(platform::WriteProfileString(WorldSettingsStore::kSection, WorldSettingsStore::kKey,
                                           "()", file));
  WorldSettingsStore from_empty_copy;
  // A copy holding "()" counts as no settings and also falls back, making two reads.
  LoadInitialWorldSettings(&from_empty_copy, file, reader);
  EXPECT_EQ(from_empty_copy.Get("ExpRate"), "3.0");
  EXPECT_EQ(reads, 2);

  ASSERT_TRUE(platform::WriteProfileString(WorldSettingsStore::kSection, WorldSettingsStore::kKey,
                                           "(ExpRate=9.0)", file));
  WorldSettingsStore from_copy;
  LoadInitialWorldSettings(&from_copy, file, reader);
  EXPECT_EQ(from_copy.pairs(), (Pairs{{"ExpRate", "9.0"}}));
  // A copy with settings is used as it is; the reader is not called again.
  EXPECT_EQ(reads, 2);

  WorldSettingsStore nothing;
  // When the reader fails too, the store is left empty.
  LoadInitialWorldSettings(&nothing, dir_ / "none.ini",
                           [](const std::string&, std::string*) { return false; });
  EXPECT_TRUE(nothing.pairs().empty());
}

// A usable temp folder gives a path in the program's folder under it. A folder whose path contains
// an apostrophe, or a temp path that is a regular file, gives the bare file name, and nothing is
// created in the apostrophe folder.
TEST_F(WorldSettingsStoreTest, TempFilePathRule) {
  {
    test_support::ScopedUserTempFolder temp(dir_);
    EXPECT_EQ(TempFilePath("NorrPalServerConfig.ini"),
              temp.program_folder() / "NorrPalServerConfig.ini");
  }
  {
    std::filesystem::create_directories(dir_ / "it's");
    test_support::ScopedUserTempFolder temp(dir_ / "it's");
    EXPECT_EQ(TempFilePath("PalSavedInfo.zip"), "PalSavedInfo.zip");
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "it's")) << "nothing is made there";
  }
  {
    std::ofstream(dir_ / "not-a-folder") << "";
    test_support::ScopedUserTempFolder temp(dir_ / "not-a-folder");
    EXPECT_EQ(TempFilePath("PalSavedInfo.zip"), "PalSavedInfo.zip");
  }
}

TEST(WorldSettingsFiles, Names) {
  // The flag chooses between the two local copy names, and preset files are numbered in their
  // names.
  EXPECT_EQ(LocalSettingsFileName(false), "NorrPalServerConfig.ini");
  EXPECT_EQ(LocalSettingsFileName(true), "VtPalServerConfig.ini");
  EXPECT_EQ(PresetFileName(2), "PalWorldSettings2.ini");
}

// The three presets, byte for byte: the section line, one OptionSettings line of 62 pairs, an
// empty line.
TEST(WorldSettingsFiles, PresetsMatchTheirTables) {
  // Preset 1 is this table as it stands; presets 2 and 3 change only the six keys in their maps
  // and keep the order.
  const std::vector<std::pair<std::string, std::string>> normal = {
      {"Difficulty", "None"},
      {"DayTimeSpeedRate", "1.000000"},
      {"NightTimeSpeedRate", "1.000000"},
      {"ExpRate", "1.000000"},
      {"PalCaptureRate", "1.000000"},
      {"PalSpawnNumRate", "1.000000"},
      {"PalDamageRateAttack", "1.000000"},
      {"PalDamageRateDefense", "1.000000"},
      {"PlayerDamageRateAttack", "1.000000"},
      {"PlayerDamageRateDefense", "1.000000"},
      {"PlayerStomachDecreaceRate", "1.000000"},
      {"PlayerStaminaDecreaceRate", "1.000000"},
      {"PlayerAutoHPRegeneRate", "1.000000"},
      {"PlayerAutoHpRegeneRateInSleep", "1.000000"},
      {"PalStomachDecreaceRate", "1.000000"},
      {"PalStaminaDecreaceRate", "1.000000"},
      {"PalAutoHPRegeneRate", "1.000000"},
      {"PalAutoHpRegeneRateInSleep", "1.000000"},
      {"BuildObjectDamageRate", "1.000000"},
      {"BuildObjectDeteriorationDamageRate", "1.000000"},
      {"CollectionDropRate", "1.000000"},
      {"CollectionObjectHpRate", "1.000000"},
      {"CollectionObjectRespawnSpeedRate", "1.000000"},
      {"EnemyDropItemRate", "1.000000"},
      {"DeathPenalty", "All"},
      {"bEnablePlayerToPlayerDamage", "False"},
      {"bEnableFriendlyFire", "False"},
      {"bEnableInvaderEnemy", "True"},
      {"bActiveUNKO", "False"},
      {"bEnableAimAssistPad", "True"},
      {"bEnableAimAssistKeyboard", "False"},
      {"DropItemMaxNum", "3000"},
      {"DropItemMaxNum_UNKO", "100"},
      {"BaseCampMaxNum", "128"},
      {"BaseCampWorkerMaxNum", "15"},
      {"DropItemAliveMaxHours", "1.000000"},
      {"bAutoResetGuildNoOnlinePlayers", "False"},
      {"AutoResetGuildTimeNoOnlinePlayers", "72.000000"},
      {"GuildPlayerMaxNum", "20"},
      {"PalEggDefaultHatchingTime", "72.000000"},
      {"WorkSpeedRate", "1.000000"},
      {"bIsMultiplay", "False"},
      {"bIsPvP", "False"},
      {"bCanPickupOtherGuildDeathPenaltyDrop", "False"},
      {"bEnableNonLoginPenalty", "True"},
      {"bEnableFastTravel", "True"},
      {"bIsStartLocationSelectByMap", "True"},
      {"bExistPlayerAfterLogout", "False"},
      {"bEnableDefenseOtherGuildPlayer", "False"},
      {"CoopPlayerMaxNum", "4"},
      {"ServerPlayerMaxNum", "32"},
      {"ServerName", "\"Default Palworld Server\""},
      {"ServerDescription", "\"\""},
      {"AdminPassword", "\"\""},
      {"ServerPassword", "\"\""},
      {"PublicPort", "8211"},
      {"PublicIP", "\"\""},
      {"RCONEnabled", "False"},
      {"RCONPort", "25575"},
      {"Region", "\"\""},
      {"bUseAuth", "True"},
      {"BanListURL", "\"https://api.palworldgame.com/api/banlist.txt\""},
  };
  ASSERT_EQ(normal.size(), 62u);
  const std::map<std::string, std::string> casual = {{"ExpRate", "20.000000"},
                                                     {"PalCaptureRate", "2.000000"},
                                                     {"PlayerStaminaDecreaceRate", "0.100000"},
                                                     {"CollectionDropRate", "3.000000"},
                                                     {"EnemyDropItemRate", "3.000000"},
                                                     {"DeathPenalty", "None"}};
  const std::map<std::string, std::string> hard = {{"ExpRate", "0.800000"},
                                                   {"PalCaptureRate", "0.800000"},
                                                   {"PlayerStaminaDecreaceRate", "1.000000"},
                                                   {"CollectionDropRate", "1.000000"},
                                                   {"EnemyDropItemRate", "1.000000"},
                                                   {"DeathPenalty", "All"}};
  const std::map<std::string, std::string> changes[] = {{}, casual, hard};

  // Builds each preset's expected text: pairs joined by commas, a changed value taking the table's
  // place.
  for (int number = 1; number <= 3; ++number) {
    std::string expected = "[/Script/Pal.PalGameWorldSettings]\r\nOptionSettings=(";
    for (size_t i = 0; i < normal.size(); ++i) {
      const auto& [key, value] = normal[i];
      auto change = changes[number - 1].find(key);
      expected += (i ? "," : "") + key + "=" +
                  (change == changes[number - 1].end() ? value : change->second);
    }
    // The value ends with the closing parenthesis, then a CRLF and an empty line.
    expected += ")\r\n\r\n";
    EXPECT_EQ(ReadFile(std::filesystem::path(QUILLOR_SKIN_DIR) / PresetFileName(number)), expected)
        << number;

    // The store reads a preset into exactly its 62 pairs.
    WorldSettingsStore store;
    // The whole text, section line included, must parse into one pair per table entry, with none
    // dropped.
    ASSERT_TRUE(store.LoadFromSettingsText(expected));
    EXPECT_EQ(store.pairs().size(), 62u);
  }
}

}  // namespace
