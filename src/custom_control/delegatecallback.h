#pragma once

#include <functional>

#include "ui/delegate.h"

// Lets any callable stand where the toolkit expects one of its delegates. The callable gets the
// toolkit's opaque event parameter and returns true to let the event go on, false to stop it.
//
// Identity: a delegate made from a callable gets an identity of its own that no other delegate
// made later shares (plus the callable's target when it is a plain function); Copy keeps it, so
// the copy an event source holds is found again by the delegate it was made from. The null
// identity is for delegates that are found by their role (one per control and source).
class CDelegateCallback : public ui::CDelegateBase {
 public:
  using Callback = std::function<bool(void*)>;

  explicit CDelegateCallback(Callback callback);
  // With the null identity.
  static CDelegateCallback WithNullIdentity(Callback callback);

  CDelegateCallback(const CDelegateCallback& other) = default;
  ~CDelegateCallback() override = default;
  ui::CDelegateBase* Copy() const override;

 protected:
  // Calls the callable; an empty one throws std::bad_function_call (a programming error).
  bool Invoke(void* param) override;

 private:
  CDelegateCallback(void* object, void* function, Callback callback);
  Callback callback_;
};
