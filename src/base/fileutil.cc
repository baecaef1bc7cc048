/*
 * Reads a file's write time without throwing, and walks a folder with the standard directory
 * iterators, filtering entries by mode and stopping when the visitor asks. Errors come back
 * through error_code arguments, so an unreadable root or a failed step ends the walk quietly.
 */
#include "base/fileutil.h"

namespace base {

std::optional<std::filesystem::file_time_type> GetLastWriteTime(const std::filesystem::path& path) {
  std::error_code error;
  auto time = std::filesystem::last_write_time(path, error);
  if (error)
    return std::nullopt;
  return time;
}

void WalkFolder(const std::filesystem::path& root, bool recursive, WalkMode mode,
                const std::function<bool(const std::filesystem::directory_entry&)>& visit) {
  namespace fs = std::filesystem;
  std::error_code error;
  auto options = fs::directory_options::skip_permission_denied;
  auto selects = [mode](const fs::directory_entry& entry) {
    std::error_code ec;
    // Links count as non-directories, so kFiles reports a link even to a folder, and an entry
    // whose type cannot be read counts as a file.
    bool is_dir = entry.is_directory(ec) && !internal::IsLink(entry);
    switch (mode) {
      case WalkMode::kFiles:
        return !is_dir;
      case WalkMode::kDirectories:
        return is_dir;
      case WalkMode::kFilesAndDirectories:
        return true;
    }
    return false;
  };
  if (recursive) {
    fs::recursive_directory_iterator it(root, options, error), end;
    for (; !error && it != end; it.increment(error)) {
      if (selects(*it) && !visit(*it))
        return;
      // The iterator itself leaves symbolic links alone, but not every kind of Windows link.
      if (internal::IsLink(*it))
        it.disable_recursion_pending();
    }
  } else {
    fs::directory_iterator it(root, options, error), end;
    for (; !error && it != end; it.increment(error)) {
      if (selects(*it) && !visit(*it))
        return;
    }
  }
}

}  // namespace base
