#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json_fwd.hpp>

// Typed records filled from JSON documents and written back to JSON.
//
// A record derives from json::Object and declares each mapped member by initialising it with a
// registration call; the first default construction of the type registers its fields, in
// declaration order, in a process-wide registry keyed by the record's name:
//
//   class MemoryResponse : public json::Object {
//    public:
//     const char* RecordName() const override { return "MemoryResponse"; }
//     int32_t memory_percent =
//         json::RegisterIntField("MemoryResponse", "memory_percent",
//         &MemoryResponse::memory_percent);
//   };
//
// Parsing is tolerant: a key that is absent, null or of the wrong type leaves its member as it was,
// and list fields are appended to. Only text that is not JSON, or a root that is not an object,
// fails. Records may be constructed and parsed on any thread; one instance is not synchronised.

namespace json {

// The value tree the mapping reads and writes (nlohmann's; include <nlohmann/json.hpp> to use it).
using Value = nlohmann::json;

// The kind of a mapped member.
enum class FieldKind {
  kInteger,     // int32_t; accepts a JSON number without fraction or exponent, within 32 bits
  kWString,     // std::string (UTF-8); accepts a JSON string
  kBoolean,     // bool; accepts true or false
  kDictionary,  // std::list of records; accepts an array of objects, or one lone object
};

// "Integer", "WString", "Boolean", "Dictionary" (the names messages use), or "Unknown".
const char* FieldKindName(FieldKind kind);

// One mapped member of one record type, shared by all instances of that type. Where the member
// lies in a record is held by the field's binder in the registry (a pointer to member).
struct Field {
  std::string key;  // JSON member name; also the field's identity within its type
  FieldKind kind = FieldKind::kInteger;
  int32_t ordinal = 0;    // how many fields the type had registered before this one
  int32_t list_flag = 0;  // 1 for a list of records, else 0
};

class Object {
 public:
  // The registry key; by convention the class name. Two types with one name share one field list.
  virtual const char* RecordName() const = 0;
  virtual ~Object();

  // Fills the record from `value` (may be null). `path` is the position of `value` in its
  // document; "." is appended to it and member key paths (".configs.key") appear in messages.
  // A message, when there is one, replaces the whole content of `*error` (if `error` is given).
  // An array found where a single value belongs stores a message but does not fail the parse:
  // judge success by the result alone.
  virtual bool ParseFromValue(const Value* value, std::string& path, std::string* error);
  // As above with an empty path.
  virtual bool ParseFromValue(const Value* value, std::string* error);
  // Parses `text` (UTF-8) with the strict reader, then as ParseFromValue. Text that is not JSON
  // fails with "String is not a valid json".
  virtual bool ParseFromJson(std::string_view text, std::string* error);

  // A new object node holding every registered field, or null when the type has no fields.
  std::unique_ptr<Value> ToValue() const;
  // ToValue written as compact JSON; empty when ToValue gives nothing.
  std::string ToJson() const;

 protected:
  Object() = default;
  Object(const Object&) = default;
  Object& operator=(const Object&) = default;
};

namespace internal {

// How the registry reaches one member of a record. Find gives the member's address in `record`,
// or null when `record` is not of the type that declared the field.
class MemberAccess {
 public:
  virtual ~MemberAccess() = default;
  virtual void* Find(Object& record) const = 0;
  virtual const void* Find(const Object& record) const = 0;
};

// What a list field needs of its element type and of the member that holds the list.
class RecordListAccess : public MemberAccess {
 public:
  virtual std::unique_ptr<Object> NewElement() const = 0;
  // Appends a copy of `element` (of the element type) to the list in `record`.
  virtual void Append(Object& record, const Object& element) const = 0;
  // Calls `visit` with every element of a copy of the list in `record`, in order.
  virtual void ForEachElement(const Object& record,
                              const std::function<void(const Object&)>& visit) const = 0;
};

template <typename R, typename M>
class MemberAt : public MemberAccess {
 public:
  explicit MemberAt(M R::*member) : member_(member) {}
  void* Find(Object& record) const override {
    auto* typed = dynamic_cast<R*>(&record);
    return typed ? &(typed->*member_) : nullptr;
  }
  const void* Find(const Object& record) const override {
    auto* typed = dynamic_cast<const R*>(&record);
    return typed ? &(typed->*member_) : nullptr;
  }

 private:
  M R::*member_;
};

template <typename R, typename T>
class RecordListAt final : public RecordListAccess {
 public:
  explicit RecordListAt(std::list<T> R::*member) : member_(member) {}
  void* Find(Object& record) const override {
    auto* typed = dynamic_cast<R*>(&record);
    return typed ? &(typed->*member_) : nullptr;
  }
  const void* Find(const Object& record) const override {
    auto* typed = dynamic_cast<const R*>(&record);
    return typed ? &(typed->*member_) : nullptr;
  }
  std::unique_ptr<Object> NewElement() const override { return std::make_unique<T>(); }
  void Append(Object& record, const Object& element) const override {
    auto* list = static_cast<std::list<T>*>(Find(record));
    auto* typed = dynamic_cast<const T*>(&element);
    if (list && typed)
      list->push_back(*typed);
  }
  void ForEachElement(const Object& record,
                      const std::function<void(const Object&)>& visit) const override {
    auto* list = static_cast<const std::list<T>*>(Find(record));
    if (!list)
      return;
    const std::list<T> copy = *list;
    for (const T& element : copy)
      visit(element);
  }

 private:
  std::list<T> R::*member_;
};

// Appends the field to the type's list unless a field with this key is already there.
// `make_access` is called only when the field is new.
void RegisterField(const char* record_name, std::string_view key, FieldKind kind,
                   const std::function<std::unique_ptr<MemberAccess>()>& make_access);

}  // namespace internal

// Registration calls: each registers the member (once per record type) and returns its initial
// value, so that a record declares a mapped member by initialising it with the call.

template <typename R>
int32_t RegisterIntField(const char* record_name, std::string_view key, int32_t R::*member) {
  internal::RegisterField(record_name, key, FieldKind::kInteger, [member] {
    return std::make_unique<internal::MemberAt<R, int32_t>>(member);
  });
  return 0;
}

template <typename R>
std::string RegisterWStringField(const char* record_name, std::string_view key,
                                 std::string R::*member) {
  internal::RegisterField(record_name, key, FieldKind::kWString, [member] {
    return std::make_unique<internal::MemberAt<R, std::string>>(member);
  });
  return std::string();
}

template <typename R>
bool RegisterBoolField(const char* record_name, std::string_view key, bool R::*member) {
  internal::RegisterField(record_name, key, FieldKind::kBoolean, [member] {
    return std::make_unique<internal::MemberAt<R, bool>>(member);
  });
  return false;
}

template <typename T, typename R>
std::list<T> RegisterRecordListField(const char* record_name, std::string_view key,
                                     std::list<T> R::*member) {
  static_assert(std::is_base_of_v<Object, T>, "list elements must be records");
  static_assert(std::is_default_constructible_v<T> && std::is_copy_constructible_v<T>,
                "list elements need a default and a copy constructor");
  internal::RegisterField(record_name, key, FieldKind::kDictionary, [member] {
    return std::make_unique<internal::RecordListAt<R, T>>(member);
  });
  return std::list<T>();
}

}  // namespace json
