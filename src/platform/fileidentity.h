#pragma once

#include <sys/types.h>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string_view>

// Which physical file or folder a path names, and names matched the way Windows matches them.

namespace platform {

// A file's identity: its device and inode. Paths that reach one file (through links, doubled
// separators, "." parts) share it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of what `path` names, following links. False when the path cannot be examined;
// `error` (when given) then holds the errno.
bool GetFileIdentity(const std::filesystem::path& path, FileIdentity* identity,
                     int* error = nullptr);

// The entry of `folder` named `name` without regard to ASCII case: `folder`/`name` itself when an
// entry of exactly that name exists, else the first matching entry in byte order of the names.
// Nothing when the folder cannot be listed or holds no such entry.
std::optional<std::filesystem::path> FindEntryIgnoringCase(const std::filesystem::path& folder,
                                                           std::string_view name);

// Follows `names` down from `folder`, each one matched by FindEntryIgnoringCase.
std::optional<std::filesystem::path> ResolveIgnoringCase(
    const std::filesystem::path& folder, std::initializer_list<std::string_view> names);

// True when `folder` is a folder (links followed) that holds at least one entry.
bool IsNonEmptyFolder(const std::filesystem::path& folder);

}  // namespace platform
