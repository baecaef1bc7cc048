#include "custom_control/delegatecallback.h"

#include <atomic>
#include <cstdint>

namespace {

// Identities never come back: an address could be reused by a later delegate made at the same
// place (a temporary on the stack), which an event source would then take for the earlier one.
void* NextIdentity() {
  static std::atomic<uintptr_t> next{1};
  return reinterpret_cast<void*>(next.fetch_add(1) * 16);
}

void* TargetOf(const CDelegateCallback::Callback& callback) {
  if (auto* fn = callback.target<bool (*)(void*)>())
    return reinterpret_cast<void*>(*fn);
  return nullptr;
}

}  // namespace

CDelegateCallback::CDelegateCallback(Callback callback)
    : CDelegateBase(NextIdentity(), TargetOf(callback)), callback_(std::move(callback)) {}

CDelegateCallback::CDelegateCallback(void* object, void* function, Callback callback)
    : CDelegateBase(object, function), callback_(std::move(callback)) {}

CDelegateCallback CDelegateCallback::WithNullIdentity(Callback callback) {
  return CDelegateCallback(nullptr, nullptr, std::move(callback));
}

ui::CDelegateBase* CDelegateCallback::Copy() const { return new CDelegateCallback(*this); }

bool CDelegateCallback::Invoke(void* param) { return callback_(param); }
