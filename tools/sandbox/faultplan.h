#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sandbox {

// What an injected fault does to the answer of one endpoint.
struct Fault {
  enum class Body {
    kOwn,      // the endpoint's own answer (the operation is performed)
    kError,    // an error body {"error_code", "error_msg"}
    kHtml,     // an HTML error page, as a proxy in front of the service would send
    kNotJson,  // a plain-text body that is not JSON
    kEmpty,    // no body at all
    kText,     // `text`, sent as application/json (any JSON or not-quite JSON)
  };

  int delay_ms = 0;
  // 0 keeps the endpoint's status; any other value replaces the answer.
  int status = 0;
  Body body = Body::kOwn;
  std::string error_msg;
  std::string text;
  // Sends the body gzip-encoded whether or not the client asked for it.
  bool gzip = false;
  // How many more requests the fault applies to; negative: until it is cleared.
  int count = -1;

  // True when the operation is skipped and the answer built from the fault alone.
  bool ReplacesAnswer() const { return status != 0 || body != Body::kOwn; }
  // The status of a replaced answer: `status`; without one, 500 for an error body (the service
  // never answers an error with 200) and 200 for the other bodies.
  int EffectiveStatus() const {
    if (status != 0)
      return status;
    return body == Body::kError ? 500 : 200;
  }
};

// The endpoint names faults are keyed by ("verify", "config_update", "reboot", "memory",
// "saved_game", "rollback", "delete", "upload"), plus "*" for every endpoint.
const std::vector<std::string>& FaultEndpointNames();

// Parses "endpoint:key=value,key=value" (the --fault syntax). Keys: delay_ms, status,
// body (own|error|html|not_json|empty), error_msg, gzip (0|1), count.
bool ParseFaultSpec(std::string_view spec, std::string* endpoint, Fault* fault, std::string* error);

// Parses the control channel's JSON form {"delay_ms":..,"status":..,"body":..,"error_msg":..,
// "text":..,"gzip":..,"count":..}.
bool ParseFaultJson(std::string_view json, Fault* fault, std::string* error);

// The faults in force, by endpoint name. Thread-safe.
class FaultPlan {
 public:
  void Set(const std::string& endpoint, const Fault& fault);
  void Clear(const std::string& endpoint);
  void ClearAll();

  // The fault for one request to `endpoint` (its own entry, else "*"), counting it as used.
  std::optional<Fault> TakeFor(const std::string& endpoint);

 private:
  std::mutex mutex_;
  std::map<std::string, Fault> faults_;
};

}  // namespace sandbox
