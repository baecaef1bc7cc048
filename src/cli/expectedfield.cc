/*
 * Parses a service answer and checks the expected fields in order, going into each element of a
 * list field under an indexed prefix; the first problem found comes back as message text, and the
 * empty string means every field held.
 */
#include "cli/expectedfield.h"

#include <optional>

#include "json/valuetree.h"

namespace {

// A kDictionary field is taken as a JSON array; CheckObject then checks that each of its elements
// is an object.
bool Holds(json::FieldKind kind, const json::Value& value) {
  switch (kind) {
    case json::FieldKind::kInteger:
      return json::IsInteger(value);
    case json::FieldKind::kWString:
      return value.is_string();
    case json::FieldKind::kBoolean:
      return value.is_boolean();
    case json::FieldKind::kDictionary:
      return value.is_array();
  }
  return false;
}

const char* KindText(json::FieldKind kind) {
  switch (kind) {
    case json::FieldKind::kInteger:
      return "an integer";
    case json::FieldKind::kWString:
      return "a string";
    case json::FieldKind::kBoolean:
      return "true or false";
    case json::FieldKind::kDictionary:
      return "a list";
  }
  // Reached only for a kind that none of the cases above handles.
  return "known";
}

// `prefix` names `object` in the answer ("saved_game_list[0].").
std::string CheckObject(const json::Value& object, const std::string& prefix,
                        const std::vector<ExpectedField>& fields) {
  for (const ExpectedField& field : fields) {
    const std::string name = prefix + field.key;
    auto member = object.find(field.key);
    // The records take null for absent too.
    if (member == object.end() || member->is_null())
      return name + " is missing";
    if (!Holds(field.kind, *member))
      return name + " is not " + KindText(field.kind);
    if (field.kind != json::FieldKind::kDictionary)
      continue;
    // An empty array passes. For element 1 of saved_game_list the prefix becomes
    // "saved_game_list[1]." and its element fields are checked recursively.
    for (size_t i = 0; i < member->size(); ++i) {
      const std::string element = name + "[" + std::to_string(i) + "]";
      if (!(*member)[i].is_object())
        return element + " is not an object";
      std::string wrong = CheckObject((*member)[i], element + ".", field.element_fields);
      if (!wrong.empty())
        return wrong;
    }
  }
  return {};
}

}  // namespace

std::string MissingOrWrongField(std::string_view body, const std::vector<ExpectedField>& fields) {
  // An unparsable body and a root that is not an object are both reported before any field is
  // looked at.
  std::optional<json::Value> root = json::ReadJson(body);
  if (!root)
    return "it is not JSON";
  if (!root->is_object())
    return "it is not a JSON object";
  return CheckObject(*root, "", fields);
}
