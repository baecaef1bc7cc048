/*
 * Implements the writer with POSIX calls: mkostemp makes the temporary file, and Finish flushes
 * and closes it, then renames it over the target or, for CommitIfAbsent, hard-links it. Discard
 * closes and unlinks whatever is left. Discard keeps errno, so each failure reports the step that
 * failed.
 */
#include "base/atomicfilewriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace base {
namespace {

// Makes a rename or link in `folder` last; a file system that cannot flush folders is no error.
void SyncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::filesystem::path target, FilePermissions permissions)
    : target_(std::move(target)) {
  // For target "dir/a.txt" the pattern is "dir/.a.txt.partial-XXXXXX"; mkostemp replaces the six
  // X's in place, so pattern then holds the real name.
  std::string pattern = (FolderOf(target_) / TempPrefix(target_)).string() + "XXXXXX";
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0)
    return;
  temp_path_ = std::move(pattern);
  file_ = fd;
  // On a failed fchmod, Discard removes the file, and errno keeps the fchmod error.
  if (::fchmod(file_, static_cast<mode_t>(permissions)) != 0)
    Discard();
}

bool AtomicFileWriter::Finish(bool replace) {
  if (file_ == kInvalidPlatformFile) {
    errno = EBADF;
    return false;
  }
  bool ok = ::fsync(file_) == 0;
  int error = errno;
  // A failed close overrides the error only when fsync succeeded, so the first failure is the one
  // reported.
  if (::close(file_) != 0 && ok) {
    ok = false;
    error = errno;
  }
  file_ = kInvalidPlatformFile;
  if (ok) {
    // link() never replaces, so a target another process made meanwhile is kept.
    ok = replace ? ::rename(temp_path_.c_str(), target_.c_str()) == 0
                 : ::link(temp_path_.c_str(), target_.c_str()) == 0;
    error = errno;
  }
  if (ok && replace)
    temp_path_.clear();  // renamed: nothing is left to remove
  // After a link the temporary name still exists, and Discard unlinks it; the target keeps the
  // data.
  Discard();
  if (!ok) {
    errno = error;
    return false;
  }
  SyncFolder(FolderOf(target_));
  return true;
}

void AtomicFileWriter::Discard() {
  int error = errno;
  if (file_ != kInvalidPlatformFile) {
    ::close(file_);
    file_ = kInvalidPlatformFile;
  }
  if (!temp_path_.empty()) {
    ::unlink(temp_path_.c_str());
    temp_path_.clear();
  }
  errno = error;
}

void AtomicFileWriter::RemoveLeftovers(const std::filesystem::path& target) {
  const std::string prefix = TempPrefix(target).string();
  DIR* dir = ::opendir(FolderOf(target).c_str());
  if (!dir)
    return;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace base
