/*
 * Tests the registry that records, per record name, the JSON fields of json::Object subclasses.
 * Each field registers itself from its default member initializer, so a type's fields appear only
 * once an object of it is built. They appear in declaration order and once per key, however many
 * objects follow. Types sharing a record name share one list, whose entries stay bound to the
 * members of the type that registered them first. Concurrent first constructions still leave each
 * key once.
 */
#include "json/fieldregistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <list>
#include <string>
#include <thread>
#include <vector>

namespace {

// Its single field registers only when a Leaf is built, which in these tests happens while a
// Tree's list is parsed.
class Leaf : public json::Object {
 public:
  const char* RecordName() const override { return "RegistryLeaf"; }
  int32_t id = json::RegisterIntField("RegistryLeaf", "id", &Leaf::id);
};

class Tree : public json::Object {
 public:
  const char* RecordName() const override { return "RegistryTree"; }
  std::string title = json::RegisterWStringField("RegistryTree", "title", &Tree::title);
  std::list<Leaf> leaves =
      json::RegisterRecordListField<Leaf>("RegistryTree", "leaves", &Tree::leaves);
  bool open = json::RegisterBoolField("RegistryTree", "open", &Tree::open);
  int32_t size = json::RegisterIntField("RegistryTree", "size", &Tree::size);
};

// Copies the fields and their binders for a record name. The two vectors run in parallel, so their
// sizes must match. An unregistered name gives empty vectors.
std::vector<json::Field> FieldsOf(const std::string& name) {
  std::vector<json::Field> fields;
  std::vector<json::FieldBinder> binders;
  json::FieldRegistry::Get().CopyFields(name, &fields, &binders);
  EXPECT_EQ(fields.size(), binders.size());
  return fields;
}

TEST(FieldRegistryTest, RegistersOnFirstConstructionInDeclarationOrder) {
  // Holds only while nothing earlier in this process has built a Tree.
  EXPECT_TRUE(FieldsOf("RegistryTree").empty());
  Tree first;
  Tree second;
  // The implicit copy constructor runs no default member initializers, so copy registers nothing.
  // Neither does second, since every key is already present.
  Tree copy = first;
  (void)second;
  (void)copy;

  std::vector<json::Field> fields = FieldsOf("RegistryTree");
  ASSERT_EQ(fields.size(), 4u);
  // The list field is kind kDictionary with list_flag 1, and each ordinal is the field's position
  // in declaration order.
  const struct {
    const char* key;
    json::FieldKind kind;
    int32_t list_flag;
  } expected[] = {
      {"title", json::FieldKind::kWString, 0},
      {"leaves", json::FieldKind::kDictionary, 1},
      {"open", json::FieldKind::kBoolean, 0},
      {"size", json::FieldKind::kInteger, 0},
  };
  for (size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(fields[i].key, expected[i].key);
    EXPECT_EQ(fields[i].kind, expected[i].kind);
    EXPECT_EQ(fields[i].ordinal, static_cast<int32_t>(i));
    EXPECT_EQ(fields[i].list_flag, expected[i].list_flag);
  }
  // The element type registers itself when its first element is built.
  EXPECT_TRUE(FieldsOf("RegistryLeaf").empty());
  ASSERT_TRUE(first.ParseFromJson(R"({"leaves": [{"id": 4}]})", nullptr));
  EXPECT_EQ(FieldsOf("RegistryLeaf").size(), 1u);
  EXPECT_EQ(first.leaves.front().id, 4);
}

TEST(FieldRegistryTest, KindNames) {
  EXPECT_STREQ(json::FieldKindName(json::FieldKind::kInteger), "Integer");
  EXPECT_STREQ(json::FieldKindName(json::FieldKind::kWString), "WString");
  EXPECT_STREQ(json::FieldKindName(json::FieldKind::kBoolean), "Boolean");
  EXPECT_STREQ(json::FieldKindName(json::FieldKind::kDictionary), "Dictionary");
  // A value outside the enumerators maps to "Unknown".
  EXPECT_STREQ(json::FieldKindName(static_cast<json::FieldKind>(42)), "Unknown");
}

// Two types with one record name share one field list; each fills only its own members.
class SharedA : public json::Object {
 public:
  const char* RecordName() const override { return "SharedName"; }
  int32_t a = json::RegisterIntField("SharedName", "a", &SharedA::a);
};
class SharedB : public json::Object {
 public:
  const char* RecordName() const override { return "SharedName"; }
  int32_t b = json::RegisterIntField("SharedName", "b", &SharedB::b);
  int32_t a = json::RegisterIntField("SharedName", "a", &SharedB::a);
};

TEST(FieldRegistryTest, TypesSharingANameShareTheFieldList) {
  SharedA a;
  SharedB b;
  // SharedA is built first, so its "a" leads. SharedB's own "a" finds the key taken and adds
  // nothing, which leaves two entries.
  std::vector<json::Field> fields = FieldsOf("SharedName");
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].key, "a");
  EXPECT_EQ(fields[1].key, "b");

  // The "a" field was declared by SharedA: SharedB's own "a" is not reached through it.
  EXPECT_TRUE(b.ParseFromJson(R"({"a": 1, "b": 2})", nullptr));
  EXPECT_EQ(b.b, 2);
  EXPECT_EQ(b.a, 0);
  // The "b" entry is bound to SharedB, so parsing into a SharedA sets only a, and writing it emits
  // only "a".
  EXPECT_TRUE(a.ParseFromJson(R"({"a": 1, "b": 2})", nullptr));
  EXPECT_EQ(a.a, 1);
  EXPECT_EQ(a.ToJson(), R"({"a":1})");
}

class RaceRecord : public json::Object {
 public:
  const char* RecordName() const override { return "RaceRecord"; }
  int32_t one = json::RegisterIntField("RaceRecord", "one", &RaceRecord::one);
  std::string two = json::RegisterWStringField("RaceRecord", "two", &RaceRecord::two);
  bool three = json::RegisterBoolField("RaceRecord", "three", &RaceRecord::three);
};

TEST(FieldRegistryTest, ConcurrentFirstConstructionRegistersEachFieldOnce) {
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // Each thread spins until all eight have started, so the first constructions of RaceRecord
    // overlap as closely as possible.
    threads.emplace_back([&ready] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) {
      }
      RaceRecord record;
      EXPECT_TRUE(record.ParseFromJson(R"({"one": 1, "two": "2", "three": true})", nullptr));
      EXPECT_EQ(record.one, 1);
    });
  }
  for (std::thread& thread : threads)
    thread.join();

  // Exactly three entries in declaration order show that the racing registrations were neither
  // lost nor doubled.
  std::vector<json::Field> fields = FieldsOf("RaceRecord");
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].key, "one");
  EXPECT_EQ(fields[1].key, "two");
  EXPECT_EQ(fields[2].key, "three");
}

}  // namespace
