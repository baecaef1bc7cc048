#pragma once

#include <mutex>
#include <vector>

#include "base/onceclosure.h"

namespace base {

// The process's registry of clean-ups for objects created on first use. The clean-ups run, last
// registered first, when the manager is destroyed. Managers nest: callbacks go to the innermost.
class AtExitManager {
 public:
  AtExitManager();
  ~AtExitManager();
  AtExitManager(const AtExitManager&) = delete;
  AtExitManager& operator=(const AtExitManager&) = delete;

  // False (callback dropped) when no manager exists.
  static bool RegisterCallback(OnceClosure callback);
  // Runs the registered callbacks now, last registered first.
  static void ProcessCallbacksNow();

 private:
  std::mutex mutex_;
  std::vector<OnceClosure> callbacks_;
  AtExitManager* next_manager_;
};

}  // namespace base
