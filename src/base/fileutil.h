#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

namespace base {

// Time of the last write of `path`, or nothing when it cannot be read.
std::optional<std::filesystem::file_time_type> GetLastWriteTime(const std::filesystem::path& path);

enum class WalkMode { kFiles, kDirectories, kFilesAndDirectories };

// Calls `visit` for each entry below `root` (recursively when asked) that `mode` selects, in the
// order the file system lists them. Symbolic links are reported but never followed. Entries that
// cannot be read are skipped. `visit` returns false to stop the walk.
void WalkFolder(const std::filesystem::path& root, bool recursive, WalkMode mode,
                const std::function<bool(const std::filesystem::directory_entry&)>& visit);

}  // namespace base
