#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace base {

// Replaces a file so that a reader, also after a crash or a power cut, finds either the old file or
// the whole new one. The new bytes go to a temporary file beside the target
// ("." + name + ".partial-XXXXXX"); Commit flushes it to disk, renames it over the target and
// flushes the folder, so that the rename itself lasts. A writer destroyed without a successful
// Commit removes its temporary file and leaves the target as it was.
class AtomicFileWriter {
 public:
  // Creates the temporary file with permission bits `mode`; is_open() tells whether that worked
  // (errno says why not).
  AtomicFileWriter(std::filesystem::path target, mode_t mode);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  bool is_open() const { return fd_ >= 0; }
  // The temporary file, open for writing; -1 when it could not be made or is closed.
  int fd() const { return fd_; }

  // Makes the bytes written to fd() the target's contents. False (errno says why) when a step
  // fails; the temporary file is then removed and the target is as it was.
  bool Commit();
  // As Commit, but an existing target is kept: false with errno EEXIST when there is one.
  bool CommitIfAbsent();

  // Removes the temporary files that writers stopped by a crash left beside `target`.
  static void RemoveLeftovers(const std::filesystem::path& target);

 private:
  bool Finish(bool replace);
  void Discard();

  const std::filesystem::path target_;
  std::string temp_path_;
  int fd_ = -1;
};

// Replaces `target` with `contents` through an AtomicFileWriter, with permission bits `mode`.
// False (errno says why) on failure; the old file is then as it was.
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view contents,
                         mode_t mode);

}  // namespace base
