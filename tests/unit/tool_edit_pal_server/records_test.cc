/*
 * Checks the JSON record types against the field registry and their parsing. One table-driven test
 * pairs each record's `RecordName()` with the keys and kinds that `FieldRegistry` lists under that
 * name, in order. The other tests feed bodies to `ParseFromJson` and check the results. A value of
 * the wrong JSON kind, a `null`, or a missing key leaves the field at its default, and the parse
 * still succeeds. A body that is not a JSON object makes the parse fail.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "json/fieldregistry.h"
#include "tool_edit_pal_server/editpalmodel.h"
#include "tool_edit_pal_server/errorcommon.h"
#include "tool_edit_pal_server/memoryresponse.h"
#include "tool_edit_pal_server/savedgameresponse.h"
#include "tool_edit_pal_server/uploadresponse.h"

namespace {

using json::FieldKind;

// Every record's name, and its fields in the order they are walked.
TEST(RecordsTest, DeclareTheirFields) {
  // Each case builds a fresh record through `make`, names the expected `RecordName()`, and lists
  // the registry's (key, kind) pairs in walk order.
  const struct {
    std::function<std::unique_ptr<json::Object>()> make;
    const char* name;
    std::vector<std::pair<const char*, FieldKind>> fields;
  } cases[] = {
      {[] { return std::make_unique<EditDropItem>(); },
       "EditDropItem",
       {{"name", FieldKind::kWString}, {"value", FieldKind::kWString}}},
      {[] { return std::make_unique<EditItemModel>(); },
       "EditItemModel",
       {{"name", FieldKind::kWString},
        {"key", FieldKind::kWString},
        {"allowed_range", FieldKind::kWString},
        {"default_value", FieldKind::kWString},
        {"type", FieldKind::kInteger},
        {"is_string", FieldKind::kBoolean},
        {"drop_values", FieldKind::kDictionary}}},
      {[] { return std::make_unique<EditPALModel>(); },
       "EditPALModel",
       {{"configs", FieldKind::kDictionary}}},
      {[] { return std::make_unique<ErrorCommon>(); },
       "ErrorCommon",
       {{"error_code", FieldKind::kWString}, {"error_msg", FieldKind::kWString}}},
      {[] { return std::make_unique<MemoryResponse>(); },
       "MemoryResponse",
       {{"memory_percent", FieldKind::kInteger}}},
      {[] { return std::make_unique<SavedGameInfo>(); },
       "SavedGameInfo",
       {{"saved_game_name", FieldKind::kWString}, {"saved_game_pwd", FieldKind::kWString}}},
      {[] { return std::make_unique<SavedGameResponse>(); },
       "SavedGameResponse",
       {{"saved_game_list", FieldKind::kDictionary}}},
      {[] { return std::make_unique<UploadResponse>(); },
       "UploadResponse",
       {{"success", FieldKind::kInteger}}},
  };
  // `ASSERT_EQ` on the field count returns from the whole test body, so a size mismatch skips
  // every later case rather than only this one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<json::Object> record = c.make();
    EXPECT_STREQ(record->RecordName(), c.name);
    std::vector<json::Field> fields;
    std::vector<json::FieldBinder> binders;
    // The lookup goes by the expected name, not by the record's own answer, so a record that
    // reports the wrong name still has its fields checked under the right one.
    json::FieldRegistry::Get().CopyFields(c.name, &fields, &binders);
    ASSERT_EQ(fields.size(), c.fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
      EXPECT_EQ(fields[i].key, c.fields[i].first);
      EXPECT_EQ(fields[i].kind, c.fields[i].second);
    }
  }
}

// Only a JSON integer fills `success`. A boolean `true`, the string "1" and the number 1.0 all
// parse successfully but leave it at 0.
TEST(RecordsTest, UploadSuccessMustBeAnInteger) {
  const struct {
    const char* text;
    int32_t success;
  } cases[] = {
      {R"({"success": 1})", 1},   {R"({"success": 0})", 0},   {R"({"success": true})", 0},
      {R"({"success": "1"})", 0}, {R"({"success": 1.0})", 0},
  };
  for (const auto& c : cases) {
    UploadResponse response;
    EXPECT_TRUE(response.ParseFromJson(c.text, nullptr)) << c.text;
    EXPECT_EQ(response.success, c.success) << c.text;
  }
}

// `memory_percent` keeps 0 for a string, a fraction, `null` or a missing key. Each of these bodies
// still parses successfully.
TEST(RecordsTest, MemoryPercentMustBeAnInteger) {
  const struct {
    const char* text;
    int32_t percent;
  } cases[] = {
      {R"({"memory_percent": 87})", 87},
      {R"({"memory_percent": "87"})", 0},
      {R"({"memory_percent": 45.5})", 0},
      {R"({"memory_percent": null})", 0},
      {R"({})", 0},
  };
  for (const auto& c : cases) {
    MemoryResponse response;
    EXPECT_TRUE(response.ParseFromJson(c.text, nullptr)) << c.text;
    EXPECT_EQ(response.memory_percent, c.percent) << c.text;
  }
  // A bare integer body is not an object: the parse fails and the record stays fresh.
  MemoryResponse bare;
  EXPECT_FALSE(bare.ParseFromJson("87", nullptr));
  EXPECT_EQ(bare.memory_percent, 0);
}

// A numeric `error_code` is not turned into text: the field stays empty while `error_msg` is still
// read.
TEST(RecordsTest, ErrorBodyWithNumericCode) {
  ErrorCommon error;
  EXPECT_TRUE(
      error.ParseFromJson(R"({"error_code": 1002, "error_msg": "Token invalid"})", nullptr));
  EXPECT_EQ(error.error_code, "");
  EXPECT_EQ(error.error_msg, "Token invalid");

  // An HTML error page is not JSON, so the parse fails and nothing is filled.
  ErrorCommon page;
  EXPECT_FALSE(page.ParseFromJson("<html><body>502 Bad Gateway</body></html>", nullptr));
  EXPECT_EQ(page.error_msg, "");
}

// Keys the records do not declare, such as "size" inside an entry and "total" at the top level,
// are skipped. The list keeps the order of the array.
TEST(RecordsTest, SavedGameList) {
  SavedGameResponse response;
  ASSERT_TRUE(response.ParseFromJson(
      R"({"saved_game_list": [{"saved_game_name": "Day 3", "saved_game_pwd": "b 3"},
                              {"saved_game_name": "Day 1", "saved_game_pwd": "b1", "size": 9}],
          "total": 2})",
      nullptr));
  ASSERT_EQ(response.saved_game_list.size(), 2u);
  EXPECT_EQ(response.saved_game_list.front().saved_game_name, "Day 3");
  EXPECT_EQ(response.saved_game_list.front().saved_game_pwd, "b 3");
  EXPECT_EQ(response.saved_game_list.back().saved_game_pwd, "b1");

  // An empty array and an absent key both parse successfully and give an empty list.
  for (const char* text : {R"({"saved_game_list": []})", "{}"}) {
    SavedGameResponse empty;
    EXPECT_TRUE(empty.ParseFromJson(text, nullptr)) << text;
    EXPECT_TRUE(empty.saved_game_list.empty()) << text;
  }
}

}  // namespace
