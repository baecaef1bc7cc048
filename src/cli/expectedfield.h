#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "json/object.h"

// A field of a service's answer that quillor-cli reports. The window's records read answers
// tolerantly (a missing or odd field keeps its default, a list keeps the elements it could read);
// scripts read the command line's output, so it reports only what the answer really holds.
struct ExpectedField {
  const char* key;
  json::FieldKind kind;
  // For a list (kDictionary): the fields every element holds.
  std::vector<ExpectedField> element_fields = {};
};

// Empty when `body` is a JSON object that holds each field, not null, as its kind: an integer as
// json::IsInteger takes it, a string, true or false, or a list as an array of objects that each
// hold the element fields. Otherwise what is wrong, for a message: "memory_percent is missing",
// "saved_game_list[1].saved_game_pwd is not a string".
std::string MissingOrWrongField(std::string_view body, const std::vector<ExpectedField>& fields);
