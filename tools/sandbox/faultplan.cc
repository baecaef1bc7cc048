/*
 * Parses fault settings from the command-line spec form and the control channel's JSON form, and
 * keeps the faults in force per endpoint. Both parsers build a fresh Fault and copy it out only
 * when every setting passed, so a failed parse leaves *fault untouched. FaultPlan guards its map
 * with one mutex; TakeFor falls back to the "*" entry and counts each use.
 */
#include "faultplan.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include <nlohmann/json.hpp>

#include "wireutil.h"

namespace sandbox {
namespace {

// Accepts only a decimal integer that uses the whole text and lies in [min, max]; empty text,
// "12ms" or a leading '+' fail.
bool ParseInt(std::string_view text, int min, int max, int* out) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
    return false;
  *out = value;
  return true;
}

// Names match exactly and case-sensitively, so "HTML" is unknown.
bool ParseBodyKind(std::string_view text, Fault::Body* body) {
  static const std::pair<std::string_view, Fault::Body> kKinds[] = {
      {"own", Fault::Body::kOwn},     {"error", Fault::Body::kError},
      {"html", Fault::Body::kHtml},   {"not_json", Fault::Body::kNotJson},
      {"empty", Fault::Body::kEmpty}, {"text", Fault::Body::kText},
  };
  for (const auto& [name, kind] : kKinds) {
    if (text == name) {
      *body = kind;
      return true;
    }
  }
  return false;
}

bool CheckStatus(int status, std::string* error) {
  // 0 passes, since it means the endpoint keeps its own status.
  if (status != 0 && (status < 100 || status > 599)) {
    *error = "status must be between 100 and 599";
    return false;
  }
  return true;
}

}  // namespace

const std::vector<std::string>& FaultEndpointNames() {
  static const std::vector<std::string> kNames = {"verify", "config_update", "reboot",
                                                  "memory", "saved_game",    "rollback",
                                                  "delete", "upload",        "*"};
  return kNames;
}

bool ParseFaultSpec(std::string_view spec, std::string* endpoint, Fault* fault,
                    std::string* error) {
  // Without a colon the whole spec is the endpoint and every setting keeps its default, as in
  // "reboot".
  size_t colon = spec.find(':');
  *endpoint = std::string(spec.substr(0, colon));
  const auto& names = FaultEndpointNames();
  if (std::find(names.begin(), names.end(), *endpoint) == names.end()) {
    *error = "unknown endpoint in fault: " + *endpoint;
    return false;
  }
  Fault result;
  std::string_view rest =
      colon == std::string_view::npos ? std::string_view() : spec.substr(colon + 1);
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    // Empty items, as in "status=503,,count=2", are skipped.
    if (item.empty())
      continue;
    size_t eq = item.find('=');
    std::string_view key = item.substr(0, eq);
    std::string_view value =
        eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1);
    bool ok = true;
    if (key == "delay_ms") {
      ok = ParseInt(value, 0, 3600 * 1000, &result.delay_ms);
    } else if (key == "status") {
      ok = ParseInt(value, 100, 599, &result.status);
    } else if (key == "body") {
      // The spec has no text key, so body=text is refused.
      ok = ParseBodyKind(value, &result.body) && result.body != Fault::Body::kText;
    } else if (key == "error_msg") {
      result.error_msg = std::string(value);
      // Only an unchanged body turns into an error body: "body=html,error_msg=x" keeps the HTML
      // page, and a later body= setting overrides this.
      if (result.body == Fault::Body::kOwn)
        result.body = Fault::Body::kError;
    } else if (key == "gzip") {
      // A bare "gzip" turns it on; any value other than 1, true, 0 or false fails.
      result.gzip = value.empty() || value == "1" || value == "true";
      ok = result.gzip || value == "0" || value == "false";
    } else if (key == "count") {
      // The spec cannot set a negative count; leaving count out keeps the default -1.
      ok = ParseInt(value, 1, 1 << 30, &result.count);
    } else {
      ok = false;
    }
    if (!ok) {
      *error = "bad fault setting: " + std::string(item);
      return false;
    }
  }
  *fault = result;
  return true;
}

bool ParseFaultJson(std::string_view json, Fault* fault, std::string* error) {
  nlohmann::json value = nlohmann::json::parse(json, nullptr, false);
  if (!value.is_object()) {
    *error = "a fault is a JSON object";
    return false;
  }
  // Unlike the spec, status may be 0 and count negative here; a count of 0 and a status from 1 to
  // 99 are refused further down.
  Fault result;
  // Numbers are read only as integers in range: narrowing 1e300 to an int is undefined.
  const struct {
    const char* key;
    int min, max, fallback;
    int* field;
  } kNumbers[] = {
      {"delay_ms", 0, 3600 * 1000, 0, &result.delay_ms},
      {"status", 0, 599, 0, &result.status},
      {"count", std::numeric_limits<int>::min(), 1 << 30, -1, &result.count},
  };
  for (const auto& number : kNumbers) {
    int64_t read = 0;
    if (!ReadIntegerField(value, number.key, number.min, number.max, number.fallback, &read)) {
      *error = std::string(number.key) + " must be an integer from " + std::to_string(number.min) +
               " to " + std::to_string(number.max);
      return false;
    }
    *number.field = static_cast<int>(read);
  }
  try {
    // value() throws a type_error when a key is present with another type, such as "gzip":"yes";
    // the catch turns that into an error.
    result.error_msg = value.value("error_msg", std::string());
    result.text = value.value("text", std::string());
    result.gzip = value.value("gzip", false);
    std::string body = value.value("body", std::string());
    if (!body.empty() && !ParseBodyKind(body, &result.body)) {
      *error = "unknown body kind: " + body;
      return false;
    }
    if (body.empty() && value.contains("error_msg"))
      result.body = Fault::Body::kError;
    // An explicit body wins; without one, text outranks error_msg when both are given.
    if (body.empty() && value.contains("text"))
      result.body = Fault::Body::kText;
  } catch (const nlohmann::json::exception& e) {
    *error = std::string("bad fault: ") + e.what();
    return false;
  }
  if (result.count == 0) {
    *error = "count must not be 0";
    return false;
  }
  if (!CheckStatus(result.status, error))
    return false;
  *fault = result;
  return true;
}

void FaultPlan::Set(const std::string& endpoint, const Fault& fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces any earlier fault for the endpoint, remaining count included.
  faults_[endpoint] = fault;
}

void FaultPlan::Clear(const std::string& endpoint) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.erase(endpoint);
}

void FaultPlan::ClearAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.clear();
}

std::optional<Fault> FaultPlan::TakeFor(const std::string& endpoint) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = faults_.find(endpoint);
  // An endpoint's own entry shadows "*".
  if (it == faults_.end())
    it = faults_.find("*");
  if (it == faults_.end())
    return std::nullopt;
  Fault fault = it->second;
  // A negative count is never touched. With count 2 the first take returns a copy showing 2 and
  // leaves 1; the second returns 1 and erases the entry.
  if (it->second.count > 0 && --it->second.count == 0)
    faults_.erase(it);
  return fault;
}

}  // namespace sandbox
