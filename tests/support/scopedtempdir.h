#pragma once

#include <filesystem>

namespace test_support {

// A fresh private folder under the temp folder, removed with everything in it on destruction.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  // Empty when the folder could not be made.
  const std::filesystem::path& path() const { return path_; }
  bool IsValid() const { return !path_.empty(); }

 private:
  std::filesystem::path path_;
};

}  // namespace test_support
