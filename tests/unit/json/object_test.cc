/*
 * Tests how json::Object subclasses parse JSON text or value trees into their registered members
 * and write themselves back out. A parse fails, changing no member, only when the text is not
 * valid JSON, its root is not an object, or the value pointer is null. A value of the wrong kind
 * is skipped, while an array where a single value belongs also leaves a message in the optional
 * error string and the parse still succeeds. A table of cases drives one test. The rest cover
 * error key paths, repeated parses, compact output and its round trip, invalid UTF-8, a record
 * without fields, and which failures are logged.
 */
#include "json/object.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "json/valuetree.h"

namespace {

class TestItem : public json::Object {
 public:
  const char* RecordName() const override { return "TestItem"; }
  std::string label = json::RegisterWStringField("TestItem", "label", &TestItem::label);
  int32_t weight = json::RegisterIntField("TestItem", "weight", &TestItem::weight);
};

class TestRecord : public json::Object {
 public:
  const char* RecordName() const override { return "TestRecord"; }
  int32_t count = json::RegisterIntField("TestRecord", "count", &TestRecord::count);
  std::string name = json::RegisterWStringField("TestRecord", "name", &TestRecord::name);
  bool flag = json::RegisterBoolField("TestRecord", "flag", &TestRecord::flag);
  std::list<TestItem> items =
      json::RegisterRecordListField<TestItem>("TestRecord", "items", &TestRecord::items);
  // The dot splits the key: the field lives at "depth" inside an object under "inner", both when
  // read and when written.
  int32_t depth = json::RegisterIntField("TestRecord", "inner.depth", &TestRecord::depth);
};

class NoFields : public json::Object {
 public:
  const char* RecordName() const override { return "NoFields"; }
};

// Collects item labels in list order so a test can compare the whole list at once.
std::vector<std::string> Labels(const TestRecord& record) {
  std::vector<std::string> labels;
  for (const TestItem& item : record.items)
    labels.push_back(item.label);
  return labels;
}

// Sentinel placed in the error string before each parse. It survives only when the parse stores no
// message.
constexpr char kUntouched[] = "<untouched>";

// One row holds the input, the expected result and error text, and each member's value afterwards.
// labels lists the items' labels in order.
struct ParseCase {
  const char* text;
  bool ok;
  std::string error;  // kUntouched: no message stored
  int32_t count;
  std::string name;
  bool flag;
  std::vector<std::string> labels;
  // Defaults to 9 so that rows without nested input need not name it. The rows that test the
  // dotted key give it explicitly.
  int32_t depth = 9;
};

// Every case starts from count 7, name "old", flag true, no items, depth 9.
const ParseCase kParseCases[] = {
    {"{}", true, kUntouched, 7, "old", true, {}},
    {"[]", false, "Root is not a Dictionary.", 7, "old", true, {}},
    {"null", false, "Root is not a Dictionary.", 7, "old", true, {}},
    {"\"text\"", false, "Root is not a Dictionary.", 7, "old", true, {}},
    {"12", false, "Root is not a Dictionary.", 7, "old", true, {}},
    {"{", false, "String is not a valid json", 7, "old", true, {}},
    {"", false, "String is not a valid json", 7, "old", true, {}},
    {"{\"count\": 1,}", false, "String is not a valid json", 7, "old", true, {}},
    {"/* note */ {}", false, "String is not a valid json", 7, "old", true, {}},
    {"{'count': 1}", false, "String is not a valid json", 7, "old", true, {}},
    {"{\"name\": \"\xff\"}", false, "String is not a valid json", 7, "old", true, {}},
    {"{} {}", false, "String is not a valid json", 7, "old", true, {}},
    // Nested deeper than the reader's limit: no tree is built and nothing is set.
    {R"({"count": 1, "x": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]})",
     false,
     "String is not a valid json",
     7,
     "old",
     true,
     {}},
    // Null is an absent key.
    {R"({"count": null, "name": null, "flag": null, "items": null})",
     true,
     kUntouched,
     7,
     "old",
     true,
     {}},
    // Integers: only numbers written without fraction or exponent, within 32 bits.
    {R"({"count": 45})", true, kUntouched, 45, "old", true, {}},
    {R"({"count": -0})", true, kUntouched, 0, "old", true, {}},
    {R"({"count": 2147483647})", true, kUntouched, 2147483647, "old", true, {}},
    {R"({"count": -2147483648})", true, kUntouched, -2147483647 - 1, "old", true, {}},
    {R"({"count": 2147483648})", true, kUntouched, 7, "old", true, {}},
    {R"({"count": -2147483649})", true, kUntouched, 7, "old", true, {}},
    {R"({"count": 18446744073709551616})", true, kUntouched, 7, "old", true, {}},
    {R"({"count": 45.5})", true, kUntouched, 7, "old", true, {}},
    {R"({"count": 1.0})", true, kUntouched, 7, "old", true, {}},
    {R"({"count": 1e2})", true, kUntouched, 7, "old", true, {}},
    {R"({"count": "45"})", true, kUntouched, 7, "old", true, {}},
    {R"({"count": true})", true, kUntouched, 7, "old", true, {}},
    {R"({"count": {}})", true, kUntouched, 7, "old", true, {}},
    // Booleans and strings.
    {R"({"flag": false})", true, kUntouched, 7, "old", false, {}},
    {R"({"flag": 0})", true, kUntouched, 7, "old", true, {}},
    {R"({"name": ""})", true, kUntouched, 7, "", true, {}},
    {R"({"name": "Gr\u00fc\u00dfe \ud83d\ude00"})",
     true,
     kUntouched,
     7,
     "Gr\xc3\xbc\xc3\x9f"
     "e \xf0\x9f\x98\x80",
     true,
     {}},
    {R"({"name": 5})", true, kUntouched, 7, "old", true, {}},
    // An array where one value belongs: a message, but the parse goes on and succeeds.
    {R"({"name": ["x"], "flag": false})",
     true,
     "Key: .name is List type, not WString type",
     7,
     "old",
     false,
     {}},
    {R"({"count": []})", true, "Key: .count is List type, not Integer type", 7, "old", true, {}},
    {R"({"count": [], "name": []})",
     true,
     "Key: .name is List type, not WString type",
     7,
     "old",
     true,
     {}},
    // Lists: the walk stops at the first element that is not an object.
    {R"({"items": ["a", "b"]})", true, kUntouched, 7, "old", true, {}},
    {R"({"items": [{"label": "a"}, "x", {"label": "b"}]})",
     true,
     kUntouched,
     7,
     "old",
     true,
     {"a"}},
    {R"({"items": [{"label": "a"}, {"label": "b"}, null]})",
     true,
     kUntouched,
     7,
     "old",
     true,
     {"a", "b"}},
    {R"({"items": {"label": "solo"}})", true, kUntouched, 7, "old", true, {"solo"}},
    {R"({"items": "solo"})", true, kUntouched, 7, "old", true, {}},
    {R"({"items": [{"label": ["x"]}]})",
     true,
     "Key: .items.label is List type, not WString type",
     7,
     "old",
     true,
     {""}},
    // A "." in a key descends into nested objects.
    {R"({"inner": {"depth": 3}})", true, kUntouched, 7, "old", true, {}, 3},
    {R"({"inner.depth": 3})", true, kUntouched, 7, "old", true, {}, 9},
    {R"({"inner": 3})", true, kUntouched, 7, "old", true, {}, 9},
};

TEST(ObjectTest, ParsesTolerantly) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.text);
    // A fresh record per case, so items start empty. The other members are set to known values so
    // that an untouched one is visible.
    TestRecord record;
    record.count = 7;
    record.name = "old";
    record.flag = true;
    record.depth = 9;
    std::string error = kUntouched;
    // The rows show that a failure leaves every member unchanged, and that only the last mismatch
    // message survives: count then name gives name's message. A list stops at the first element
    // that is not an object, and a lone object counts as a one-element list.
    EXPECT_EQ(record.ParseFromJson(c.text, &error), c.ok);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(record.count, c.count);
    EXPECT_EQ(record.name, c.name);
    EXPECT_EQ(record.flag, c.flag);
    EXPECT_EQ(Labels(record), c.labels);
    EXPECT_EQ(record.depth, c.depth);

    // Without an error output the result is the same.
    TestRecord quiet;
    // A null error pointer must change only where the message goes, not whether the parse
    // succeeds.
    EXPECT_EQ(quiet.ParseFromJson(c.text, nullptr), c.ok);
  }
}

TEST(ObjectTest, NullRootAndPaths) {
  TestRecord record;
  std::string error;
  // A null value pointer fails with its own message rather than being read as an empty object.
  EXPECT_FALSE(record.ParseFromValue(nullptr, &error));
  EXPECT_EQ(error, "Root can't be null.");

  json::Value value = json::Value::parse(R"({"name": [1]})");
  std::string path = ".outer";
  // The given path prefixes every key in messages, so the mismatch is reported as ".outer.name".
  EXPECT_TRUE(record.ParseFromValue(&value, path, &error));
  EXPECT_EQ(error, "Key: .outer.name is List type, not WString type");
}

TEST(ObjectTest, ElementsGetTheListKeyPath) {
  // Every element of a list reports key paths below the list's own, not below its predecessor's.
  TestRecord record;
  std::string error;
  // The mismatched element is still appended, keeping its default empty label.
  EXPECT_TRUE(record.ParseFromJson(R"({"items": [{"label": "a"}, {"label": []}]})", &error));
  EXPECT_EQ(error, "Key: .items.label is List type, not WString type");
  EXPECT_EQ(Labels(record), (std::vector<std::string>{"a", ""}));
}

TEST(ObjectTest, ParsingAgainAppendsToLists) {
  TestRecord record;
  const char* text = R"({"count": 1, "items": [{"label": "a"}, {"label": "b"}]})";
  ASSERT_TRUE(record.ParseFromJson(text, nullptr));
  // Scalars are overwritten by the second parse, while list elements are appended after those
  // already present, so the two items appear twice.
  ASSERT_TRUE(record.ParseFromJson(text, nullptr));
  EXPECT_EQ(Labels(record), (std::vector<std::string>{"a", "b", "a", "b"}));
  EXPECT_EQ(record.count, 1);
}

TEST(ObjectTest, WritesCompactJsonAndReadsItBack) {
  TestRecord record;
  record.count = -3;
  record.name = "say \"hi\"\n\xc3\xa9";
  record.flag = true;
  record.depth = 5;
  TestItem item;
  item.label = "a";
  item.weight = 2;
  record.items.push_back(item);
  record.items.push_back(TestItem());

  const std::string text = record.ToJson();
  // Keys come out sorted by name, not in registration order, with no whitespace. The dotted key
  // becomes a nested object, the quotes and newline are escaped, and the valid two-byte UTF-8
  // sequence is written as is.
  EXPECT_EQ(text,
            R"({"count":-3,"flag":true,"inner":{"depth":5},"items":[{"label":"a","weight":2},)"
            R"({"label":"","weight":0}],"name":"say \"hi\"\n)"
            "\xc3\xa9\"}");

  TestRecord copy;
  ASSERT_TRUE(copy.ParseFromJson(text, nullptr));
  // Parsing the output and writing it again must give the same text, and the escaped name must
  // come back byte for byte.
  EXPECT_EQ(copy.ToJson(), text);
  EXPECT_EQ(copy.name, record.name);
}

TEST(ObjectTest, WritesInvalidUtf8AsReplacementCharacter) {
  TestItem item;
  item.label = "a\xff";
  // The stray byte is written as the UTF-8 encoding of U+FFFD. Fields at default values are still
  // written, as weight 0 shows.
  EXPECT_EQ(item.ToJson(), "{\"label\":\"a\xef\xbf\xbd\",\"weight\":0}");
}

TEST(ObjectTest, RecordWithoutFields) {
  NoFields record;
  // With no registered fields there is nothing to write, so ToValue gives null and ToJson an empty
  // string. Parsing still succeeds and ignores every key.
  EXPECT_EQ(record.ToValue(), nullptr);
  EXPECT_EQ(record.ToJson(), "");
  EXPECT_TRUE(record.ParseFromJson(R"({"x": 1})", nullptr));
}

TEST(ObjectTest, LogsTheFailures) {
  std::vector<std::pair<logging::LogSeverity, std::string>> lines;
  // The sink records each log line with its severity. It is removed again before the assertions,
  // while lines is still alive.
  logging::SetLogSinkForTesting([&lines](logging::LogSeverity severity, const std::string& line) {
    lines.emplace_back(severity, line);
  });
  TestRecord record;
  record.ParseFromJson("{", nullptr);
  record.ParseFromJson("[]", nullptr);
  record.ParseFromValue(nullptr, nullptr);
  record.ParseFromJson(R"({"name": []})", nullptr);  // not a failure: not logged
  logging::SetLogSinkForTesting(nullptr);

  // Only the three failed parses log, each as a warning naming the record. The array in place of a
  // string logs nothing.
  ASSERT_EQ(lines.size(), 3u);
  const char* messages[] = {"TestRecord: String is not a valid json",
                            "TestRecord: Root is not a Dictionary.",
                            "TestRecord: Root can't be null."};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[i].first, logging::LOG_WARNING);
    EXPECT_NE(lines[i].second.find(messages[i]), std::string::npos) << lines[i].second;
  }
}

}  // namespace
