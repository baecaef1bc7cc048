/*
 * Checks the shipped settings schema two ways: once through EditPALModel::ParseFromJson, comparing
 * each parsed entry in order with the kRows table, and once as raw JSON, checking which optional
 * members each entry carries. A third test feeds hand-written JSON with wrong member types and
 * wrong root shapes, to pin down what the parser keeps and what it drops. ReadSchemaText is the
 * one source of the schema bytes for the first two tests, and kRows is their shared expectation,
 * so a change to pal.json needs matching changes here.
 */
#include "tool_edit_pal_server/editpalmodel.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// Reads pal.json from the skin folder as raw bytes; if the file cannot be opened the text is
// empty, which the first test rejects.
std::string ReadSchemaText() {
  std::ifstream in(QUILLOR_SKIN_DIR "/pal.json", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One expected schema entry; type is 0, 1 or 2, and the counts test relies on that range.
struct Row {
  const char* key;
  int32_t type;
  const char* default_value;
  const char* range;
  const char* name;
};

// The shipped schema, in form order.
const Row kRows[] = {
    {"Difficulty", 2, "None", "", "Difficulty"},
    {"DayTimeSpeedRate", 0, "1.000000", "0.100000-5.000000", "Day Time Speed Rate"},
    {"NightTimeSpeedRate", 0, "1.000000", "0.100000-5.000000", "Night Time Speed Rate"},
    {"ExpRate", 0, "1.000000", "0.100000-20.000000", "Exp Rate"},
    {"PalCaptureRate", 0, "1.000000", "0.500000-2.000000", "Pal Capture Rate"},
    {"CollectionDropRate", 0, "1.000000", "0.500000-3.000000", "Collection Drop Rate"},
    {"EnemyDropItemRate", 0, "1.000000", "0.500000-3.000000", "Enemy Drop Item Rate"},
    {"PalEggDefaultHatchingTime", 0, "72.000000", "0.000000-240.000000",
     "Pal Egg Default Hatching Time"},
    {"DeathPenalty", 2, "All", "", "Death Penalty"},
    {"PalSpawnNumRate", 0, "1.000000", "0.500000-3.000000", "Pal Spawn Num Rate"},
    {"PalDamageRateAttack", 0, "1.000000", "0.100000-5.000000", "Pal Damage Rate Attack"},
    {"PalDamageRateDefense", 0, "1.000000", "0.100000-5.000000", "Pal Damage Rate Defense"},
    {"PlayerDamageRateAttack", 0, "1.000000", "0.100000-5.000000", "Player Damage Rate Attack"},
    {"PlayerDamageRateDefense", 0, "1.000000", "0.100000-5.000000", "Player Damage Rate Defense"},
    {"PlayerStomachDecreaceRate", 0, "1.000000", "0.100000-5.000000",
     "Player Stomach Decreace Rate"},
    {"PlayerStaminaDecreaceRate", 0, "1.000000", "0.100000-5.000000",
     "Player Stamina Decreace Rate"},
    {"PlayerAutoHPRegeneRate", 0, "1.000000", "0.100000-5.000000", "Player Auto HP Regene Rate"},
    {"PlayerAutoHpRegeneRateInSleep", 0, "1.000000", "0.100000-5.000000",
     "Player Auto Hp Regene Rate In Sleep"},
    {"PalStomachDecreaceRate", 0, "1.000000", "0.100000-5.000000", "Pal Stomach Decreace Rate"},
    {"PalStaminaDecreaceRate", 0, "1.000000", "0.100000-5.000000", "Pal Stamina Decreace Rate"},
    {"PalAutoHPRegeneRate", 0, "1.000000", "0.100000-5.000000", "Pal Auto HP Regene Rate"},
    {"PalAutoHpRegeneRateInSleep", 0, "1.000000", "0.100000-5.000000",
     "Pal Auto Hp Regene Rate In Sleep"},
    {"BuildObjectDamageRate", 0, "1.000000", "0.100000-3.000000", "Build Object Damage Rate"},
    {"BuildObjectDeteriorationDamageRate", 0, "1.000000", "0.000000-10.000000",
     "Build Object Deterioration Damage Rate"},
    {"CollectionObjectHpRate", 0, "1.000000", "0.500000-3.000000", "Collection Object Hp Rate"},
    {"CollectionObjectRespawnSpeedRate", 0, "1.000000", "0.500000-3.000000",
     "Collection Object Respawn Speed Rate"},
    {"bEnablePlayerToPlayerDamage", 1, "False", "", "Enable Player To Player Damage"},
    {"bEnableFriendlyFire", 1, "False", "", "Enable Friendly Fire"},
    {"bEnableInvaderEnemy", 1, "True", "", "Enable Invader Enemy"},
    {"bEnableAimAssistPad", 1, "True", "", "Enable Aim Assist Pad"},
    {"bEnableAimAssistKeyboard", 1, "False", "", "Enable Aim Assist Keyboard"},
    {"DropItemMaxNum", 0, "3000", "1000-10000", "Drop Item Max Num"},
    {"BaseCampMaxNum", 0, "128", "100-200", "Base Camp Max Num"},
    {"BaseCampWorkerMaxNum", 0, "15", "1-100", "Base Camp Worker Max Num"},
    {"DropItemAliveMaxHours", 0, "1", "0.5-2", "Drop Item Alive Max Hours"},
    {"bAutoResetGuildNoOnlinePlayers", 1, "False", "", "Auto Reset Guild No Online Players"},
    {"AutoResetGuildTimeNoOnlinePlayers", 0, "72", "30-100",
     "Auto Reset Guild Time No Online Players"},
    {"GuildPlayerMaxNum", 0, "20", "1-100", "Guild Player Max Num"},
    {"WorkSpeedRate", 0, "1", "0.5-2", "Work Speed Rate"},
    {"bIsPvP", 1, "False", "", "Is PvP"},
    {"bIsPvP", 1, "False", "", "Is PvP"},
    {"bEnableFastTravel", 1, "True", "", "Enable Fast Travel"},
    {"bIsStartLocationSelectByMap", 1, "True", "", "Is Start Location Select By Map"},
    {"bExistPlayerAfterLogout", 1, "False", "", "Exist Player After Logout"},
    {"bEnableDefenseOtherGuildPlayer", 1, "False", "", "Enable Defense Other Guild Player"},
    {"CoopPlayerMaxNum", 0, "4", "1-8", "Coop Player Max Num"},
    {"ServerPlayerMaxNum", 0, "32", "10-64", "Server Player Max Num"},
    {"ServerName", 0, "\"Default Palworld Server\"", "", "Server Name"},
    {"ServerDescription", 0, "\"\"", "", "Server Description"},
    {"AdminPassword", 0, "\"\"", "", "Admin Password"},
    {"ServerPassword", 0, "\"\"", "", "Server Password"},
    {"RCONEnabled", 1, "False", "", "Enable RCON"},
    {"RCONPort", 0, "25575", "", "Port number for RCON"},
};
// Fixes the entry count so that adding a row to the table without changing the schema test's
// expectations fails at compile time.
static_assert(std::size(kRows) == 53);

using Choices = std::vector<std::pair<std::string, std::string>>;

// Flattens an entry's choices into (display name, stored value) pairs so that whole lists compare
// in one expectation.
Choices ChoicesOf(const EditItemModel& item) {
  Choices choices;
  for (const EditDropItem& drop : item.drop_values)
    choices.emplace_back(drop.name, drop.value);
  return choices;
}

TEST(EditPALModelTest, ShippedSchemaParses) {
  const std::string text = ReadSchemaText();
  ASSERT_FALSE(text.empty());
  // Rejects a leading UTF-8 byte-order mark (the bytes EF BB BF) at the start of the file.
  EXPECT_NE(text.substr(0, 3), "\xef\xbb\xbf") << "no byte-order mark";

  EditPALModel model;
  std::string error;
  ASSERT_TRUE(model.ParseFromJson(text, &error)) << error;
  // Guards the index into kRows in the loop below: past this point each parsed entry has an
  // expected row.
  ASSERT_EQ(model.configs.size(), std::size(kRows));

  // Tally of entries per type, indexed directly by type; the assertion inside the loop keeps the
  // index within 0 to 2 before it is used.
  int per_type[3] = {};
  size_t i = 0;
  for (const EditItemModel& item : model.configs) {
    const Row& row = kRows[i];
    SCOPED_TRACE(testing::Message() << "entry " << i + 1 << " " << row.key);
    EXPECT_EQ(item.key, row.key);
    EXPECT_EQ(item.type, row.type);
    EXPECT_EQ(item.default_value, row.default_value);
    EXPECT_EQ(item.allowed_range, row.range);
    EXPECT_EQ(item.name, row.name);
    // Only the four free-text settings are quoted.
    EXPECT_EQ(item.is_string, i + 1 >= 48 && i + 1 <= 51);
    // Only drop-down entries may carry choices; placeholder lists on number rows must not survive
    // parsing.
    if (item.type != EditItemModel::kTypeDropDown) {
      EXPECT_TRUE(item.drop_values.empty());
    }
    ASSERT_TRUE(item.type >= 0 && item.type <= 2);
    ++per_type[item.type];
    ++i;
  }
  // 38 + 13 + 2 = 53, so every entry is counted exactly once.
  EXPECT_EQ(per_type[0], 38);
  EXPECT_EQ(per_type[1], 13);
  EXPECT_EQ(per_type[2], 2);

  // Difficulty's first choice shows "Custom" but stores "None", so the display name and the stored
  // value must be checked separately.
  EXPECT_EQ(
      ChoicesOf(model.configs.front()),
      (Choices{{"Custom", "None"}, {"Casual", "Casual"}, {"Normal", "Normal"}, {"Hard", "Hard"}}));
  // Entry 9 (index 8) is DeathPenalty, the only other drop-down.
  EXPECT_EQ(ChoicesOf(*std::next(model.configs.begin(), 8)),
            (Choices{{"None", "None"},
                     {"Item", "Item"},
                     {"Item And Equipment", "ItemAndEquipment"},
                     {"All", "All"}}));
}

// The number-edit rows carry the placeholder list that the mapping skips; the others carry none.
TEST(EditPALModelTest, ShippedSchemaPlaceholders) {
  // Parses the raw file without the model, so this test sees members that ParseFromJson drops; a
  // malformed file throws here.
  nlohmann::json root = nlohmann::json::parse(ReadSchemaText());
  const nlohmann::json& configs = root.at("configs");
  ASSERT_EQ(configs.size(), std::size(kRows));
  const nlohmann::json placeholder = {"value1", "value2", "value3"};
  for (size_t i = 0; i < configs.size(); ++i) {
    const nlohmann::json& entry = configs[i];
    SCOPED_TRACE(testing::Message() << "entry " << i + 1);
    for (const char* member : {"name", "key", "default_value", "allowed_range"})
      EXPECT_TRUE(entry.at(member).is_string()) << member;
    EXPECT_TRUE(entry.at("type").is_number_integer());
    const bool is_text = i + 1 >= 48 && i + 1 <= 51;
    // Number rows other than the four text rows and RCONPort must carry the placeholder list
    // ["value1", "value2", "value3"].
    const bool has_placeholder =
        kRows[i].type == 0 && !is_text && std::string(kRows[i].key) != "RCONPort";
    if (has_placeholder) {
      EXPECT_EQ(entry.at("drop_values"), placeholder);
    } else if (kRows[i].type != 2) {
      EXPECT_FALSE(entry.contains("drop_values"));
    }
    // The is_string member appears only on the four text rows; other rows omit it instead of
    // setting it to false.
    EXPECT_EQ(entry.contains("is_string"), is_text);
  }
}

TEST(EditPALModelTest, MistypedEntriesKeepInitialValues) {
  EditPALModel model;
  // The first entry has a number for name, a string for type and an integer for is_string, so each
  // keeps its initial value. The second gives drop_values as a single object rather than a list,
  // and the expectations below show it still yields one choice.
  ASSERT_TRUE(model.ParseFromJson(
      R"({"configs": [{"name": 1, "key": "K", "type": "2", "is_string": 1,
                        "drop_values": ["a", {"name": "x", "value": "y"}]},
                       {"key": "L", "type": 2, "drop_values": {"name": "One", "value": "1"}}]})",
      nullptr));
  ASSERT_EQ(model.configs.size(), 2u);
  const EditItemModel& first = model.configs.front();
  EXPECT_EQ(first.name, "");
  EXPECT_EQ(first.key, "K");
  EXPECT_EQ(first.type, 0);
  EXPECT_FALSE(first.is_string);
  EXPECT_TRUE(first.drop_values.empty());
  // The single-object form of drop_values yields exactly one choice.
  EXPECT_EQ(ChoicesOf(model.configs.back()), (Choices{{"One", "1"}}));

  // An empty text, an array root, a non-array configs member and configs made of non-objects must
  // each leave the model with no entries; the return value is not checked and a null error pointer
  // is passed.
  for (const char* text : {"", "[]", "{\"configs\": 5}", "{\"configs\": [1, 2]}"}) {
    EditPALModel empty;
    empty.ParseFromJson(text, nullptr);
    EXPECT_TRUE(empty.configs.empty()) << text;
  }
}

}  // namespace
