#pragma once

#include <vector>

namespace ui {

// A callable that an event source holds. Two delegates are equal when their object and function
// identities are; an event source keeps copies, never the caller's object.
class CDelegateBase {
 public:
  CDelegateBase(void* object, void* function) : object_(object), function_(function) {}
  CDelegateBase(const CDelegateBase& rhs) = default;
  virtual ~CDelegateBase() = default;

  bool Equals(const CDelegateBase& rhs) const {
    return object_ == rhs.object_ && function_ == rhs.function_;
  }
  bool operator()(void* param) { return Invoke(param); }
  virtual CDelegateBase* Copy() const = 0;

  void* GetObj() const { return object_; }
  void* GetFn() const { return function_; }

 protected:
  virtual bool Invoke(void* param) = 0;
  friend class CEventSource;

 private:
  void* object_;
  void* function_;
};

// A delegate over a plain function.
class CDelegateStatic : public CDelegateBase {
 public:
  using Fn = bool (*)(void*);
  explicit CDelegateStatic(Fn fn) : CDelegateBase(nullptr, reinterpret_cast<void*>(fn)) {}
  CDelegateBase* Copy() const override { return new CDelegateStatic(*this); }

 protected:
  bool Invoke(void* param) override { return reinterpret_cast<Fn>(GetFn())(param); }
};

// A list of delegates called in order. Adding a delegate equal to one already held does nothing;
// removing looks for an equal delegate and deletes that copy. Delegates may add or remove
// delegates (themselves included) while the source is being called.
class CEventSource {
 public:
  CEventSource() = default;
  ~CEventSource();
  CEventSource(const CEventSource&) = delete;
  CEventSource& operator=(const CEventSource&) = delete;

  explicit operator bool() const;
  void operator+=(const CDelegateBase& d);
  void operator+=(CDelegateStatic::Fn fn) { *this += CDelegateStatic(fn); }
  void operator-=(const CDelegateBase& d);
  void operator-=(CDelegateStatic::Fn fn) { *this -= CDelegateStatic(fn); }
  // Calls each delegate in order; stops and returns false at the first that returns false.
  bool operator()(void* param);
  int GetCount() const;

 private:
  void Compact();
  std::vector<CDelegateBase*> delegates_;
  int calling_ = 0;
  bool* alive_ = nullptr;  // cleared when the source dies inside a call
};

}  // namespace ui
