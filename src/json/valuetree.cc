/*
 * Wraps nlohmann-json in calls that never let an exception out. ReadJson parses twice: first a SAX
 * pass through DepthCheck that builds nothing and stops at the first container nested deeper than
 * kMaxJsonDepth or at the first error, then, only if that pass succeeds, a real parse into a tree.
 * WriteJson, IsInteger and ValueTypeName answer from a finished tree. FindPath and SetPath split a
 * path at each "." the same way: one reads and stops at a missing step, the other creates missing
 * steps.
 */
#include "json/valuetree.h"

#include <cstdint>
#include <limits>

namespace json {
namespace {

// Reads the text without building anything and stops at the first container that nests too deep
// (or at the first error), so that refusing costs no more than the first levels.
class DepthCheck {
 public:
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Value::number_integer_t) { return true; }
  bool number_unsigned(Value::number_unsigned_t) { return true; }
  bool number_float(Value::number_float_t, const Value::string_t&) { return true; }
  bool string(Value::string_t&) { return true; }
  bool binary(Value::binary_t&) { return true; }
  bool key(Value::string_t&) { return true; }
  // depth_ counts the containers open at this point, and returning false makes sax_parse stop at
  // once. With the limit at 32, "[[1]]" reaches depth 2, while a 33rd nested "[" ends the pass.
  bool start_object(std::size_t) { return ++depth_ <= kMaxJsonDepth; }
  bool end_object() {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) { return ++depth_ <= kMaxJsonDepth; }
  bool end_array() {
    --depth_;
    return true;
  }
  // Ends the pass on malformed text, so ReadJson refuses it before building any tree.
  bool parse_error(std::size_t, const std::string&, const Value::exception&) { return false; }

 private:
  int depth_ = 0;
};

}  // namespace

std::optional<Value> ReadJson(std::string_view text) {
  try {
    DepthCheck depth_check;
    // With strict true, content left after the first value also counts as an error. A false result
    // here may mean either too deep or malformed.
    if (!Value::sax_parse(text.begin(), text.end(), &depth_check, Value::input_format_t::json,
                          /*strict=*/true, /*ignore_comments=*/false)) {
      return std::nullopt;
    }
    // With allow_exceptions false, a parse failure gives a discarded value instead of throwing,
    // which is why is_discarded is checked next.
    Value value = Value::parse(text.begin(), text.end(), /*cb=*/nullptr,
                               /*allow_exceptions=*/false, /*ignore_comments=*/false);
    if (value.is_discarded())
      return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string WriteJson(const Value& value) {
  try {
    // The catch below turns any exception that escapes the dump into an empty string, which is
    // never valid JSON output.
    return value.dump(-1, ' ', /*ensure_ascii=*/false, Value::error_handler_t::replace);
  } catch (const std::exception&) {
    return std::string();
  }
}

bool IsInteger(const Value& value) {
  // The reader keeps the written form apart: "1.0" and "1e2" come back as floats.
  if (value.is_number_unsigned())
    return value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
  // Negative integers are stored as number_integer, so both bounds apply: -2147483648 passes and
  // -2147483649 fails.
  if (value.is_number_integer()) {
    int64_t n = value.get<int64_t>();
    return n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max();
  }
  return false;
}

const char* ValueTypeName(const Value* value) {
  if (!value)
    return "Unknown";
  switch (value->type()) {
    case Value::value_t::boolean:
      return "Boolean";
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
      // A whole number outside the 32-bit range is named "Double", so the name agrees with
      // IsInteger.
      return IsInteger(*value) ? "Integer" : "Double";
    case Value::value_t::number_float:
      return "Double";
    case Value::value_t::string:
      return "String";
    case Value::value_t::binary:
      return "Binary";
    case Value::value_t::object:
      return "Dictionary";
    case Value::value_t::array:
      return "List";
    default:
      return "Unknown";
  }
}

// Descends one object level for each "."-separated step. Over {"a":{"b":1}}, the path "a.b" finds
// 1. Over {"a":5}, the second round meets 5, which is not an object, and gives null.
const Value* FindPath(const Value& object, std::string_view path) {
  const Value* current = &object;
  while (true) {
    if (!current->is_object())
      return nullptr;
    size_t dot = path.find('.');
    std::string_view step = path.substr(0, dot);
    auto it = current->find(step);
    if (it == current->end())
      return nullptr;
    current = &*it;
    if (dot == std::string_view::npos)
      return current;
    // Drops the step and its dot. A path ending in "." leaves an empty name for its last step.
    path.remove_prefix(dot + 1);
  }
}

// operator[] adds a null member when a step is missing. The next round turns that null, or any
// other non-object value, into an empty object. Setting "a.b" to 1 on {"a":5} gives {"a":{"b":1}},
// and the 5 is lost.
void SetPath(Value& object, std::string_view path, Value value) {
  Value* current = &object;
  while (true) {
    if (!current->is_object())
      *current = Value::object();
    size_t dot = path.find('.');
    Value& member = (*current)[std::string(path.substr(0, dot))];
    if (dot == std::string_view::npos) {
      // Only the last step receives the value. Earlier steps only ever become or stay objects.
      member = std::move(value);
      return;
    }
    current = &member;
    path.remove_prefix(dot + 1);
  }
}

}  // namespace json
