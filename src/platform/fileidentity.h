#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <system_error>

// Which physical file or folder a path names, and names matched the way Windows matches them.

namespace platform {

// A file's identity: the volume it lies on and its number there (device and inode on Linux, volume
// serial number and file index on Windows). Paths that reach one file (through links, doubled
// separators, "." parts, letter case where the system ignores it) share it.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Why an identity could not be had: the system call that failed and the system's error.
struct FileIdentityError {
  const char* call = "";
  std::error_code code;
};

// The identity of what `path` names, following links. False when the path cannot be examined;
// `error` (when given) then says why.
bool GetFileIdentity(const std::filesystem::path& path, FileIdentity* identity,
                     FileIdentityError* error = nullptr);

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
