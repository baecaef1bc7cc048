#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The few value-tree operations the record mapping relies on, over nlohmann-json. Nothing here
// throws.

namespace json {

using Value = nlohmann::json;

// The deepest nesting of arrays and objects the reader accepts. No record of ours nests deeper
// than a few levels; a hostile answer nested millions deep would cost its size many times over
// in memory and seconds of parsing.
constexpr int kMaxJsonDepth = 32;

// Strict reader: standard JSON only (no comments, no trailing commas, UTF-8 strings). Nothing for
// malformed text, nor for text nested deeper than kMaxJsonDepth (told before any tree is built).
std::optional<Value> ReadJson(std::string_view text);

// Compact writer: no added white space. Invalid UTF-8 in strings is written as U+FFFD.
std::string WriteJson(const Value& value);

// True for a number the strict reader yields as an integer: written without fraction or exponent
// and within the 32-bit signed range. Every other number counts as a double.
bool IsInteger(const Value& value);

// "Boolean", "Integer", "Double", "String", "Binary", "Dictionary", "List", or "Unknown" (null,
// a missing node, and anything else).
const char* ValueTypeName(const Value* value);

// The member named `path` of `object`, where each "." descends into a nested object; null when
// `object` is not an object or a step is missing.
const Value* FindPath(const Value& object, std::string_view path);

// Sets the member named `path` with the same "." rule; steps that are missing or are not objects
// become empty objects. `object` becomes an object if it is not one.
void SetPath(Value& object, std::string_view path, Value value);

}  // namespace json
