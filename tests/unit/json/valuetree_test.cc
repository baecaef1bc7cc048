#include "json/valuetree.h"

#include <gtest/gtest.h>

namespace {

TEST(ValueTreeTest, TypeNames) {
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
  EXPECT_STREQ(json::ValueTypeName(nullptr), "Unknown");
  json::Value binary = json::Value::binary({1, 2});
  EXPECT_STREQ(json::ValueTypeName(&binary), "Binary");
}

TEST(ValueTreeTest, DottedPaths) {
  json::Value root = *json::ReadJson(R"({"a": {"b": {"c": 1}}, "x": 2, "a.b": 3})");
  ASSERT_NE(json::FindPath(root, "a.b.c"), nullptr);
  EXPECT_EQ(*json::FindPath(root, "a.b.c"), 1);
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

}  // namespace
