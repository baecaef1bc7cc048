#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "json/object.h"
#include "json/valuetree.h"

namespace json {

// The conversions that go with one json::Field.
struct FieldBinder {
  // A new node holding the member's value; null when the record is not of the field's type.
  std::function<std::unique_ptr<Value>(const Field&, const Object&)> to_value;
  // Stores `value` into the member. `path` is the field's key path. False when the value could
  // not be stored (a list element that failed to parse).
  std::function<bool(const Field&, Object&, const Value& value, std::string& path,
                     std::string* error)>
      from_value;
};

// Process-wide table from record name to that type's fields, in registration order, and their
// binders: two maps with the same keys whose lists always grow together, so the n-th binder
// belongs to the n-th field. Entries are never removed.
class FieldRegistry {
 public:
  static FieldRegistry& Get();

  // Guards both maps. Recursive, so a registration may happen while the lock is held.
  std::recursive_mutex& RegistryLock() { return lock_; }

  // Appends a field unless the type already has one with this key.
  void Register(const std::string& record_name, std::string_view key, FieldKind kind,
                const std::function<std::unique_ptr<internal::MemberAccess>()>& make_access);

  // Copies of the type's lists, taken under the lock (an unknown name gets an empty entry).
  void CopyFields(const std::string& record_name, std::vector<Field>* fields,
                  std::vector<FieldBinder>* binders);

 private:
  FieldRegistry() = default;

  std::recursive_mutex lock_;
  std::map<std::string, std::vector<Field>, std::less<>> fields_;
  std::map<std::string, std::vector<FieldBinder>, std::less<>> binders_;
};

}  // namespace json
