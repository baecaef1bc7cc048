#include "platform/instancelock.h"

#include <windows.h>

namespace platform {
namespace {

// One name for every session and every file name the program runs under.
constexpr wchar_t kMutexName[] = L"Global\\QuillorToolInstance";

}  // namespace

struct InstanceLock::Held {
  explicit Held(HANDLE mutex) : mutex(mutex) {}
  ~Held() { ::CloseHandle(mutex); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  const HANDLE mutex;
};

std::filesystem::path InstanceLock::DefaultFolder() {
  // The lock is a named mutex: it needs no folder.
  return std::filesystem::path();
}

InstanceLock::InstanceLock(std::filesystem::path folder) : folder_(std::move(folder)) {}

InstanceLock::~InstanceLock() = default;

bool InstanceLock::TryAcquire() {
  if (held_)
    return true;
  // The mutex is never owned: that it exists is the lock, and it ends with its last handle, so a
  // crashed instance never leaves it taken.
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, kMutexName);
  if (!mutex)
    return false;
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    // Another instance's mutex: this handle must not keep it alive once that instance ends.
    ::CloseHandle(mutex);
    return false;
  }
  held_ = std::make_unique<Held>(mutex);
  return true;
}

ProcessId InstanceLock::ReadHolderPid() const {
  // A mutex names no holder; FindStuckInstance looks for it by its executable's name.
  return 0;
}

}  // namespace platform
