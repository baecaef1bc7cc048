#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/processid.h"

namespace platform {

// The lock that lets only one instance run per user: an exclusive flock on
// "QuillorToolInstance.lock", whose holder writes its pid into the file. The lock ends with the
// process, so a crashed instance never leaves it taken.
class InstanceLock {
 public:
  static constexpr const char* kLockFileName = "QuillorToolInstance.lock";
  static constexpr const char* kSocketFileName = "QuillorToolInstance.sock";

  // $XDG_RUNTIME_DIR when it names a folder, else the private per-user temp folder.
  static std::filesystem::path DefaultFolder();

  explicit InstanceLock(std::filesystem::path folder);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // True when this process now holds the lock (kept until destruction). False when another
  // process holds it or the lock file cannot be opened.
  bool TryAcquire();

  // The pid written by the lock's holder, or 0 when none can be read.
  ProcessId ReadHolderPid() const;

  std::filesystem::path lock_path() const { return folder_ / kLockFileName; }
  std::filesystem::path socket_path() const { return folder_ / kSocketFileName; }

 private:
  // What this process holds while it has the lock; null before.
  struct Held;

  std::filesystem::path folder_;
  std::unique_ptr<Held> held_;
};

}  // namespace platform
