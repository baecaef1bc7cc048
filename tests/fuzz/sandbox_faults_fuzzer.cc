// Faults come from the command line (--fault endpoint:key=value,...) and from the control
// channel's JSON. Whatever the text, a fault that is accepted stays within the ranges the service
// relies on, and a fault plan hands it out as often as its count says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "faultplan.h"
#include "fuzzcheck.h"

namespace {

void CheckRanges(const sandbox::Fault& fault) {
  Check(fault.delay_ms >= 0 && fault.delay_ms <= 3600 * 1000);
  Check(fault.status == 0 || (fault.status >= 100 && fault.status <= 599));
  Check(fault.count != 0);
  int status = fault.EffectiveStatus();
  Check(status >= 100 && status <= 599);
  // An error answer is never a success.
  if (fault.body == sandbox::Fault::Body::kError)
    Check(status != 200);
}

// A fault with a count applies to that many requests and then vanishes.
void CheckCount(const std::string& endpoint, const sandbox::Fault& fault) {
  if (fault.count < 0 || fault.count > 3)
    return;
  sandbox::FaultPlan plan;
  plan.Set(endpoint, fault);
  for (int i = 0; i < fault.count; ++i)
    Check(plan.TakeFor(endpoint).has_value());
  Check(!plan.TakeFor(endpoint).has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string endpoint, error;
  sandbox::Fault fault;
  if (sandbox::ParseFaultSpec(text, &endpoint, &fault, &error)) {
    CheckRanges(fault);
    CheckCount(endpoint, fault);
  }
  sandbox::Fault from_json;
  if (sandbox::ParseFaultJson(text, &from_json, &error)) {
    CheckRanges(from_json);
    CheckCount("memory", from_json);
  }
  return 0;
}
