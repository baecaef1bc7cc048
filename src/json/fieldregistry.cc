/*
 * Keeps, per record type, the fields and the binders that move each member to and from a JSON
 * value. Register picks a binder by kind and ignores a key already present; CopyFields hands out
 * copies under the lock, so parsing and writing run without it.
 */
#include "json/fieldregistry.h"

#include <algorithm>
#include <utility>

namespace json {
namespace {

template <typename M>
FieldBinder MakeScalarBinder(std::shared_ptr<const internal::MemberAccess> access) {
  FieldBinder binder;
  // Find gives null for a record not of the declaring type, and that field is then left out of the
  // written object.
  binder.to_value = [access](const Field&, const Object& record) -> std::unique_ptr<Value> {
    auto* member = static_cast<const M*>(access->Find(record));
    if (!member)
      return nullptr;
    return std::make_unique<Value>(*member);
  };
  binder.from_value = [access](const Field&, Object& record, const Value& value, std::string&,
                               std::string*) {
    // The caller has checked the value's type against the field's kind.
    if (auto* member = static_cast<M*>(access->Find(record)))
      *member = value.get<M>();
    return true;
  };
  return binder;
}

FieldBinder MakeListBinder(std::shared_ptr<const internal::RecordListAccess> access) {
  FieldBinder binder;
  binder.to_value = [access](const Field&, const Object& record) -> std::unique_ptr<Value> {
    if (!access->Find(record))
      return nullptr;
    auto array = std::make_unique<Value>(Value::array());
    access->ForEachElement(record, [&array](const Object& element) {
      std::unique_ptr<Value> value = element.ToValue();
      // An element whose type has no fields is written as an empty object, so the array keeps its
      // length.
      array->push_back(value ? std::move(*value) : Value::object());
    });
    return array;
  };
  binder.from_value = [access](const Field&, Object& record, const Value& value, std::string& path,
                               std::string* error) {
    if (!access->Find(record))
      return true;
    // Each call parses one value into a fresh element and appends a copy of it; an array thus
    // yields one entry per object.
    std::unique_ptr<Object> element = access->NewElement();
    // Every element starts from the list's own key path.
    std::string element_path = path;
    if (!element->ParseFromValue(&value, element_path, error))
      return false;
    access->Append(record, *element);
    return true;
  };
  return binder;
}

}  // namespace

FieldRegistry& FieldRegistry::Get() {
  // Never deleted, so it stays usable during static destruction.
  static auto* registry = new FieldRegistry;  // lives until process exit
  return *registry;
}

void FieldRegistry::Register(
    const std::string& record_name, std::string_view key, FieldKind kind,
    const std::function<std::unique_ptr<internal::MemberAccess>()>& make_access) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  std::vector<Field>& fields = fields_[record_name];
  std::vector<FieldBinder>& binders = binders_[record_name];
  // The first registration of a key wins, so every later construction of a record changes nothing
  // here and make_access is not called.
  if (std::any_of(fields.begin(), fields.end(),
                  [key](const Field& field) { return field.key == key; })) {
    return;
  }

  std::shared_ptr<const internal::MemberAccess> access = make_access();
  FieldBinder binder;
  switch (kind) {
    case FieldKind::kInteger:
      binder = MakeScalarBinder<int32_t>(access);
      break;
    case FieldKind::kWString:
      binder = MakeScalarBinder<std::string>(access);
      break;
    case FieldKind::kBoolean:
      binder = MakeScalarBinder<bool>(access);
      break;
    case FieldKind::kDictionary: {
      auto list_access = std::dynamic_pointer_cast<const internal::RecordListAccess>(access);
      // An access that cannot give list elements registers nothing, keeping both lists equal in
      // length.
      if (!list_access)
        return;
      binder = MakeListBinder(std::move(list_access));
      break;
    }
  }

  Field field;
  field.key = std::string(key);
  field.kind = kind;
  // Example: the third field registered for a type gets ordinal 2.
  field.ordinal = static_cast<int32_t>(fields.size());
  field.list_flag = kind == FieldKind::kDictionary ? 1 : 0;
  fields.push_back(std::move(field));
  binders.push_back(std::move(binder));
}

void FieldRegistry::CopyFields(const std::string& record_name, std::vector<Field>* fields,
                               std::vector<FieldBinder>* binders) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  *fields = fields_[record_name];
  *binders = binders_[record_name];
}

}  // namespace json
