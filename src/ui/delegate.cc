#include "ui/delegate.h"

#include <algorithm>

namespace ui {

namespace {
// Delegates removed while some source is being called are deleted when the outermost call ends:
// the removed one may be the delegate that is running.
thread_local int g_call_depth = 0;
thread_local std::vector<CDelegateBase*>* g_graveyard = nullptr;

void Bury(CDelegateBase* d) {
  if (g_call_depth == 0) {
    delete d;
    return;
  }
  if (!g_graveyard)
    g_graveyard = new std::vector<CDelegateBase*>;
  g_graveyard->push_back(d);
}

void EmptyGraveyard() {
  if (!g_graveyard)
    return;
  auto* dead = g_graveyard;
  g_graveyard = nullptr;
  for (auto* d : *dead)
    delete d;
  delete dead;
}
}  // namespace

CEventSource::~CEventSource() {
  if (alive_)
    *alive_ = false;
  for (auto* d : delegates_)
    Bury(d);
}

CEventSource::operator bool() const { return GetCount() > 0; }

int CEventSource::GetCount() const {
  return static_cast<int>(std::count_if(delegates_.begin(), delegates_.end(),
                                        [](CDelegateBase* d) { return d != nullptr; }));
}

void CEventSource::operator+=(const CDelegateBase& d) {
  for (auto* held : delegates_)
    if (held && held->Equals(d))
      return;
  delegates_.push_back(d.Copy());
}

void CEventSource::operator-=(const CDelegateBase& d) {
  for (auto& held : delegates_) {
    if (held && held->Equals(d)) {
      Bury(held);
      held = nullptr;
      if (!calling_)
        Compact();
      return;
    }
  }
}

void CEventSource::Compact() {
  delegates_.erase(std::remove(delegates_.begin(), delegates_.end(), nullptr), delegates_.end());
}

bool CEventSource::operator()(void* param) {
  // Restores the call bookkeeping however the call ends (a delegate may throw).
  struct CallScope {
    CEventSource* source;
    bool alive = true;
    bool* outer_alive;
    explicit CallScope(CEventSource* s) : source(s), outer_alive(s->alive_) {
      source->alive_ = &alive;
      ++source->calling_;
      ++g_call_depth;
    }
    ~CallScope() {
      if (--g_call_depth == 0)
        EmptyGraveyard();
      if (!alive) {  // the source itself is gone
        if (outer_alive)
          *outer_alive = false;
        return;
      }
      source->alive_ = outer_alive;
      if (--source->calling_ == 0)
        source->Compact();
    }
  } scope(this);

  // Delegates added during the call are not called this time.
  size_t count = delegates_.size();
  for (size_t i = 0; i < count; ++i) {
    CDelegateBase* d = delegates_[i];
    if (!d)
      continue;
    if (!d->Invoke(param))
      return false;
    if (!scope.alive)
      return true;
  }
  return true;
}

}  // namespace ui
