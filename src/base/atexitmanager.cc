/*
 * Keeps a stack of managers through one atomic pointer. A constructor pushes itself over the
 * previous top, and the destructor runs the top's callbacks and then restores that previous one.
 * Registering and running both use the current top, under its mutex.
 */
#include "base/atexitmanager.h"

#include <atomic>

namespace base {
namespace {
std::atomic<AtExitManager*> g_top_manager{nullptr};
}

AtExitManager::AtExitManager() : next_manager_(g_top_manager.load()) { g_top_manager.store(this); }

AtExitManager::~AtExitManager() {
  ProcessCallbacksNow();
  g_top_manager.store(next_manager_);
}

bool AtExitManager::RegisterCallback(OnceClosure callback) {
  AtExitManager* manager = g_top_manager.load();
  if (!manager)
    return false;
  std::lock_guard lock(manager->mutex_);
  manager->callbacks_.push_back(std::move(callback));
  return true;
}

void AtExitManager::ProcessCallbacksNow() {
  AtExitManager* manager = g_top_manager.load();
  if (!manager)
    return;
  // Ends only when the list is found empty, so callbacks added meanwhile also run.
  for (;;) {
    OnceClosure callback;
    {
      std::lock_guard lock(manager->mutex_);
      if (manager->callbacks_.empty())
        return;
      callback = std::move(manager->callbacks_.back());
      manager->callbacks_.pop_back();
    }
    // Run without the lock: a clean-up may register another.
    std::move(callback).Run();
  }
}

}  // namespace base
