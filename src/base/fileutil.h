#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "base/platformfile.h"

namespace base {

// Time of the last write of `path`, or nothing when it cannot be read.
std::optional<std::filesystem::file_time_type> GetLastWriteTime(const std::filesystem::path& path);

enum class WalkMode { kFiles, kDirectories, kFilesAndDirectories };

// Calls `visit` for each entry below `root` (recursively when asked) that `mode` selects, in the
// order the file system lists them. Symbolic links are reported but never followed. Entries that
// cannot be read are skipped. `visit` returns false to stop the walk.
void WalkFolder(const std::filesystem::path& root, bool recursive, WalkMode mode,
                const std::function<bool(const std::filesystem::directory_entry&)>& visit);

// Reads the regular file at `path` whole into `contents`. False when it cannot be opened or read,
// is no regular file (a pipe or device is never waited on), or holds more than `max_size` bytes;
// errno then says why (EINVAL: no regular file, EFBIG: too large) and `contents` is empty.
bool ReadFileToString(const std::filesystem::path& path, std::string* contents,
                      size_t max_size = std::numeric_limits<size_t>::max());

// Writes all of `data` to `file` at its position, going on after short writes and interrupted
// calls. False on an error (errno says which); part of the data may have been written.
bool WriteAll(PlatformFile file, std::string_view data);

// The same at `offset` in the file, leaving the file's position where it was.
bool WriteAllAt(PlatformFile file, std::string_view data, uint64_t offset);

// Creates a new folder in `parent`, named `prefix` followed by six random letters or digits, that
// only the user can use (mode 0700 on Linux; on Windows the parent's access list, the user's own
// in a temp folder). False (errno says why) when none could be made.
bool CreateUniqueFolder(const std::filesystem::path& parent, std::string_view prefix,
                        std::filesystem::path* created);

namespace internal {

// Whether the entry is a link (on Windows also a junction or other name-surrogate reparse point),
// which walks report but never enter.
bool IsLink(const std::filesystem::directory_entry& entry);

}  // namespace internal

}  // namespace base
