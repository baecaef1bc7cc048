#pragma once

#include "base/platformfile.h"

namespace base {

// Owns an open file and closes it when it goes; kInvalidPlatformFile stands for none.
class ScopedFd {
 public:
  explicit ScopedFd(PlatformFile file) : file_(file) {}
  ~ScopedFd() {
    if (is_valid())
      ClosePlatformFile(file_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;

  PlatformFile get() const { return file_; }
  bool is_valid() const { return file_ != kInvalidPlatformFile; }

 private:
  PlatformFile file_;
};

}  // namespace base
