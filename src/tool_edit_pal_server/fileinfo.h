#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "base/platformfile.h"
#include "platform/fileidentity.h"

// What the save packing needs to know of a file or folder, in the same terms on every system, and
// the few calls it makes on an open file.

struct FileInfo {
  enum class Type {
    kRegular,
    kFolder,
    kOther,  // a link (on Windows any reparse point: symbolic link, junction), a pipe, a device
  };
  Type type = Type::kOther;
  uint64_t size = 0;
  // The last modification, since 1970-01-01 UTC.
  int64_t modified_seconds = 0;
  uint32_t modified_nanoseconds = 0;
  // The read, write and execute bits of owner, group and others. Windows has none: a file there
  // reads as 0644, or 0444 when it is marked read-only.
  uint32_t permissions = 0;
  platform::FileIdentity identity;
  // It was removed while it was open (on Windows: it is being deleted, or its last name went).
  bool is_removed = false;
};

// Describes the open `file`. False (`error` says why, when given) when the system cannot.
bool GetFileInfo(base::PlatformFile file, FileInfo* info, std::error_code* error = nullptr);

// Describes what `path` names, without following a link there (the link itself is described).
bool GetFileInfoNotFollowing(const std::filesystem::path& path, FileInfo* info,
                             std::error_code* error = nullptr);

// Opens the file at `path` for reading, never through a link, never waiting on a pipe, and (on
// Windows) letting others go on reading, writing and deleting it: a running server keeps saving.
// kInvalidPlatformFile when it cannot (`error` says why: no_such_file_or_directory when nothing
// is there). The caller closes it (base::ScopedFd).
base::PlatformFile OpenFileForReading(const std::filesystem::path& path,
                                      std::error_code* error = nullptr);

// Reads at most `size` bytes at the file's position, retrying interrupted calls. The number read
// (0 at the end), or -1 on an error.
int64_t ReadFromFile(base::PlatformFile file, void* buffer, size_t size);

// Cuts the file, open for writing, to `size` bytes and moves its position there.
bool TruncateFile(base::PlatformFile file, uint64_t size);

// Tells the system that the file will be read once from start to end. Only a hint.
void HintSequentialRead(base::PlatformFile file);
