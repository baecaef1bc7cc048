/*
 * Checks json::ReadJson and the helpers around it: the type name each parsed literal gets, reading
 * and writing values by dotted path, and refusing text nested deeper than json::kMaxJsonDepth.
 * Each case parses text, then inspects either the value tree or only whether parsing succeeded.
 */
#include "json/valuetree.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ValueTreeTest, TypeNames) {
  // The cases pin the Integer range to 32-bit signed: -2147483648 stays Integer, while one past
  // either end (2147483648, -2147483649) becomes Double. A fraction or exponent ("7.0", "7e0")
  // also makes a Double even when the value is whole.
  const struct {
    const char* text;
    const char* name;
  } cases[] = {
      {"true", "Boolean"},      {"7", "Integer"},          {"-2147483648", "Integer"},
      {"2147483648", "Double"}, {"-2147483649", "Double"}, {"7.0", "Double"},
      {"7e0", "Double"},        {"\"7\"", "String"},       {"{}", "Dictionary"},
      {"[]", "List"},           {"null", "Unknown"},
  };
  for (const auto& c : cases) {
    std::optional<json::Value> value = json::ReadJson(c.text);
    ASSERT_TRUE(value) << c.text;
    EXPECT_STREQ(json::ValueTypeName(&*value), c.name) << c.text;
  }
  // A null pointer gets the same "Unknown" as JSON null.
  EXPECT_STREQ(json::ValueTypeName(nullptr), "Unknown");
  json::Value binary = json::Value::binary({1, 2});
  EXPECT_STREQ(json::ValueTypeName(&binary), "Binary");
}

TEST(ValueTreeTest, DottedPaths) {
  // The literal key "a.b" sits beside the nested a and b objects, so "a.b.c" resolving to 1 shows
  // that the path walks through the nested objects.
  json::Value root = *json::ReadJson(R"({"a": {"b": {"c": 1}}, "x": 2, "a.b": 3})");
  ASSERT_NE(json::FindPath(root, "a.b.c"), nullptr);
  EXPECT_EQ(*json::FindPath(root, "a.b.c"), 1);
  // "x" holds the number 2, so stepping into it with "y" finds nothing rather than failing.
  EXPECT_EQ(json::FindPath(root, "x.y"), nullptr);
  EXPECT_EQ(json::FindPath(root, "a.z"), nullptr);
  EXPECT_EQ(*json::FindPath(root, "x"), 2);

  json::Value out = json::Value::object();
  json::SetPath(out, "a.b", 1);
  json::SetPath(out, "a.c", 2);
  json::SetPath(out, "x", 3);
  json::SetPath(out, "x.y", 4);  // a step that is not an object becomes one
  EXPECT_EQ(json::WriteJson(out), R"({"a":{"b":1,"c":2},"x":{"y":4}})");
}

// Depth 3 gives "[[[]]]": the innermost container is an empty list, so the text nests exactly
// depth containers.
std::string NestedArrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Depth 2 gives {"a":{"a":1}}.
std::string NestedObjects(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i)
    text += "{\"a\":";
  return text + "1" + std::string(depth, '}');
}

TEST(ValueTreeTest, RefusesTextNestedTooDeep) {
  constexpr int kLimit = json::kMaxJsonDepth;
  // Arrays and objects in turn, as deep as asked.
  auto mixed = [](int depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
      // Even levels open a list and odd levels open an object with key "k". Each closer is
      // prepended, so the closers come out in reverse order: depth 3 gives [{"k":[0]}].
      open += i % 2 ? "{\"k\":" : "[";
      close.insert(0, i % 2 ? "}" : "]");
    }
    return open + "0" + close;
  };
  const struct {
    const char* what;
    std::string text;
    bool ok;
  } cases[] = {
      {"arrays at the limit", NestedArrays(kLimit), true},
      {"arrays one over", NestedArrays(kLimit + 1), false},
      {"objects at the limit", NestedObjects(kLimit), true},
      {"objects one over", NestedObjects(kLimit + 1), false},
      {"mixed at the limit", mixed(kLimit), true},
      {"mixed one over", mixed(kLimit + 1), false},
      {"deep only in a later member", "[1," + NestedArrays(2) + "," + NestedArrays(kLimit) + "]",
       false},
      {"brackets in a string", "[\"" + std::string(100, '[') + std::string(100, '{') + "\"]", true},
      {"brackets in a key", "{\"" + std::string(100, '{') + "\":{\"[[[\\\"[[\":1}}", true},
      {"closing brackets in a string hide no depth",
       "[\"" + std::string(10, ']') + "\"," + NestedArrays(kLimit) + "]", false},
      {"malformed within the limit", "[[]", false},
  };
  for (const auto& c : cases) {
    // Tags any failure with the case's description.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(json::ReadJson(c.text).has_value(), c.ok);
  }

  // 14 MB of nesting, within the answer size the transfer layer lets through, is refused (and
  // quickly, though only the refusal is checked).
  EXPECT_FALSE(json::ReadJson(NestedArrays(7'000'000)));
}

}  // namespace
