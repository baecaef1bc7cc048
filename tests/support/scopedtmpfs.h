#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace test_support {

// A small file system of its own (tmpfs) mounted at a folder for the life of the object, so that a
// test can fill a disk or make it read-only without touching the machine's. Mounting needs root
// (or CAP_SYS_ADMIN); when it is not allowed, is_mounted() is false and error() says why, and the
// test skips.
class ScopedTmpfs {
 public:
  // Mounts `size_bytes` (rounded up to whole pages) at `folder`, which is made when missing.
  ScopedTmpfs(const std::filesystem::path& folder, size_t size_bytes);
  ~ScopedTmpfs();  // unmounts
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

  bool is_mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  const std::filesystem::path& folder() const { return folder_; }

  // Writes a file named "filler" until not one more byte fits. False when the disk did not fill.
  bool Fill();
  // Mounts it again read-only, with what it holds. False when that was refused.
  bool MakeReadOnly();

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
  std::string error_;
};

}  // namespace test_support
