/*
 * Checks how CEventSource manages delegates and calls them. Adding a delegate equal to one already
 * held is ignored, and removal finds a delegate by identity alone. A delegate returning false
 * stops the call and makes the source return false. A delegate may remove itself or others, or
 * delete the source, while it is being called. TestDelegate takes its identity from the object
 * pointer it is given, so tests pass the addresses of local ints as keys.
 */
#include "ui/delegate.h"

#include <gtest/gtest.h>

#include <functional>

namespace ui {
namespace {

// A delegate over a callable with an explicit identity.
class TestDelegate : public CDelegateBase {
 public:
  // object becomes the identity. fn may be null when the delegate only serves as a key for -=.
  TestDelegate(void* object, std::function<bool(void*)> fn)
      : CDelegateBase(object, nullptr), fn_(std::move(fn)) {}
  // The implicit copy keeps both object and fn, so the source's stored copy still runs the lambda.
  CDelegateBase* Copy() const override { return new TestDelegate(*this); }

 protected:
  bool Invoke(void* param) override { return fn_(param); }

 private:
  std::function<bool(void*)> fn_;
};

TEST(EventSourceTest, EqualDelegatesIgnoredAndRemovedByIdentity) {
  CEventSource source;
  int a = 0, b = 0;
  // Uninitialized ints, used only for their addresses.
  int key_a, key_b;
  source += TestDelegate(&key_a, [&](void*) {
    ++a;
    return true;
  });
  source += TestDelegate(&key_a, [&](void*) {
    a += 100;
    return true;
  });  // equal: ignored
  source += TestDelegate(&key_b, [&](void*) {
    ++b;
    return true;
  });
  EXPECT_EQ(source.GetCount(), 2);
  EXPECT_TRUE(source(nullptr));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
  // A null fn still matches, so removal goes by identity.
  source -= TestDelegate(&key_a, nullptr);
  EXPECT_EQ(source.GetCount(), 1);
  source(nullptr);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
}

TEST(EventSourceTest, FalseStopsTheChain) {
  CEventSource source;
  int k1, k2, second = 0;
  source += TestDelegate(&k1, [](void*) { return false; });
  source += TestDelegate(&k2, [&](void*) {
    ++second;
    return true;
  });
  EXPECT_FALSE(source(nullptr));
  EXPECT_EQ(second, 0);
}

TEST(EventSourceTest, DelegateMayRemoveItselfAndOthersWhileCalled) {
  CEventSource source;
  int k1, k2, calls2 = 0;
  std::string seen;
  source += TestDelegate(&k1, [&](void*) {
    seen += "1";
    // Both removals happen mid-call. k2's delegate, not yet reached, must then not run.
    source -= TestDelegate(&k1, nullptr);
    source -= TestDelegate(&k2, nullptr);
    return true;
  });
  source += TestDelegate(&k2, [&](void*) {
    ++calls2;
    return true;
  });
  EXPECT_TRUE(source(nullptr));
  EXPECT_EQ(seen, "1");
  EXPECT_EQ(calls2, 0);
  EXPECT_EQ(source.GetCount(), 0);
}

TEST(EventSourceTest, SourceDestroyedByItsOwnDelegate) {
  auto* source = new CEventSource;
  int k;
  *source += TestDelegate(&k, [&](void*) {
    delete source;
    return true;
  });
  // The call must still return true after the source was deleted inside it.
  EXPECT_TRUE((*source)(nullptr));  // returns without touching the dead source
}

}  // namespace
}  // namespace ui
