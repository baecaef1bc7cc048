/*
 * Fills records from a value tree and writes them back through the registry: parsing looks up each
 * registered key and hands values of the field's kind to its binder, and writing sets each
 * binder's value under the field's key. Only failures that end a parse are logged.
 */
#include "json/object.h"

#include <vector>

#include "base/logging.h"
#include "json/fieldregistry.h"
#include "json/valuetree.h"

namespace json {
namespace {

void StoreMessage(std::string* error, std::string message) {
  if (error)
    *error = std::move(message);
}

// The document cannot fill the record at all: the message goes to the caller and to the log.
bool Fail(const Object& record, std::string* error, const char* message) {
  LOG(WARNING) << record.RecordName() << ": " << message;
  StoreMessage(error, message);
  return false;
}

// Whether a value that is not an array suits the field's kind.
bool Accepts(const Field& field, const Value& value) {
  switch (field.kind) {
    case FieldKind::kInteger:
      return IsInteger(value);
    case FieldKind::kWString:
      return value.is_string();
    case FieldKind::kBoolean:
      return value.is_boolean();
    case FieldKind::kDictionary:
      return value.is_object();  // a lone object counts as a one-element list
  }
  return false;
}

}  // namespace

const char* FieldKindName(FieldKind kind) {
  switch (kind) {
    case FieldKind::kInteger:
      return "Integer";
    case FieldKind::kWString:
      return "WString";
    case FieldKind::kBoolean:
      return "Boolean";
    case FieldKind::kDictionary:
      return "Dictionary";
  }
  return "Unknown";
}

Object::~Object() = default;

bool Object::ParseFromValue(const Value* value, std::string& path, std::string* error) {
  // The dot is appended before the checks; a list element receives its field's key path, so its
  // members read like ".configs.key".
  path += ".";
  std::vector<Field> fields;
  std::vector<FieldBinder> binders;
  // Working on copies keeps the registry's lock free while nested records parse.
  FieldRegistry::Get().CopyFields(RecordName(), &fields, &binders);

  if (!value)
    return Fail(*this, error, "Root can't be null.");
  if (!value->is_object())
    return Fail(*this, error, "Root is not a Dictionary.");

  for (size_t i = 0; i < fields.size(); ++i) {
    const Field& field = fields[i];
    const FieldBinder& binder = binders[i];
    std::string key_path = path + field.key;

    const Value* member = FindPath(*value, field.key);
    if (!member || member->is_null())
      continue;

    if (member->is_array()) {
      // The message is kept but parsing goes on, and a later message may replace it.
      if (!field.list_flag) {
        StoreMessage(error, "Key: " + key_path + " is " + ValueTypeName(member) + " type, not " +
                                FieldKindName(field.kind) + " type");
        continue;
      }
      // A failing element ends the whole parse; entries appended before it stay in the list.
      for (const Value& element : *member) {
        if (!element.is_object())
          break;  // the elements before it stay
        if (!binder.from_value(field, *this, element, key_path, error))
          return false;
      }
      continue;
    }

    // A value of the wrong kind is skipped silently; scalar binders always succeed, so only a list
    // element can fail here.
    if (Accepts(field, *member) && !binder.from_value(field, *this, *member, key_path, error))
      return false;
  }
  return true;
}

bool Object::ParseFromValue(const Value* value, std::string* error) {
  std::string path;
  return ParseFromValue(value, path, error);
}

bool Object::ParseFromJson(std::string_view text, std::string* error) {
  std::optional<Value> root = ReadJson(text);
  if (!root)
    return Fail(*this, error, "String is not a valid json");
  // Example: "[1]" is valid JSON but fails here with "Root is not a Dictionary."
  return ParseFromValue(&*root, error);
}

std::unique_ptr<Value> Object::ToValue() const {
  std::vector<Field> fields;
  std::vector<FieldBinder> binders;
  FieldRegistry::Get().CopyFields(RecordName(), &fields, &binders);
  if (fields.empty())
    return nullptr;

  auto object = std::make_unique<Value>(Value::object());
  for (size_t i = 0; i < fields.size(); ++i) {
    // A binder giving null, for a record not of the declaring type, leaves that key out.
    if (std::unique_ptr<Value> member = binders[i].to_value(fields[i], *this))
      SetPath(*object, fields[i].key, std::move(*member));
  }
  return object;
}

std::string Object::ToJson() const {
  std::unique_ptr<Value> value = ToValue();
  return value ? WriteJson(*value) : std::string();
}

namespace internal {

void RegisterField(const char* record_name, std::string_view key, FieldKind kind,
                   const std::function<std::unique_ptr<MemberAccess>()>& make_access) {
  // The name becomes a std::string key, so types passing equal names through different pointers
  // share one entry.
  FieldRegistry::Get().Register(record_name, key, kind, make_access);
}

}  // namespace internal
}  // namespace json
