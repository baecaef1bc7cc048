#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/platformfile.h"

namespace base {

// Replaces a file so that a reader, also after a crash or a power cut, finds either the old file or
// the whole new one. The new bytes go to a temporary file beside the target
// ("." + name + ".partial-XXXXXX"); Commit flushes it to disk, renames it over the target and
// flushes the folder, so that the rename itself lasts. A writer destroyed without a successful
// Commit removes its temporary file and leaves the target as it was.
class AtomicFileWriter {
 public:
  // Creates the temporary file with `permissions`; is_open() tells whether that worked (errno
  // says why not).
  AtomicFileWriter(std::filesystem::path target, FilePermissions permissions);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  bool is_open() const { return file_ != kInvalidPlatformFile; }
  // The temporary file, open for writing; kInvalidPlatformFile when it could not be made or is
  // closed.
  PlatformFile file() const { return file_; }

  // Makes the bytes written to file() the target's contents. False (errno says why) when a step
  // fails; the temporary file is then removed and the target is as it was.
  bool Commit();
  // As Commit, but an existing target is kept: false with errno EEXIST when there is one.
  bool CommitIfAbsent();

  // Removes the temporary files that writers stopped by a crash left beside `target`.
  static void RemoveLeftovers(const std::filesystem::path& target);

 private:
  static std::filesystem::path FolderOf(const std::filesystem::path& target);
  // The temporary files' names begin with this: "." + the target's name + ".partial-".
  static std::filesystem::path TempPrefix(const std::filesystem::path& target);

  bool Finish(bool replace);
  void Discard();

  const std::filesystem::path target_;
  std::filesystem::path temp_path_;
  PlatformFile file_ = kInvalidPlatformFile;
};

// Replaces `target` with `contents` through an AtomicFileWriter, with `permissions`. False
// (errno says why) on failure; the old file is then as it was.
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view contents,
                         FilePermissions permissions);

}  // namespace base
