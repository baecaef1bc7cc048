#include "base/logfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/fileutil.h"

namespace logging {

struct LogFile::Handles {
  int fd = -1;
};

LogFile::LogFile(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

LogFile::~LogFile() { ::close(handles_->fd); }

std::unique_ptr<LogFile> LogFile::Open(const std::filesystem::path& path, bool create_folder,
                                       std::uintmax_t max_size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0 && errno == ENOENT && create_folder && path.has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    ::chmod(path.parent_path().c_str(), 0700);
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }
  if (fd < 0)
    return nullptr;
  // The size rule is applied under the same lock as the appends of other processes.
  ::flock(fd, LOCK_EX);
  struct stat st {};
  if (::fstat(fd, &st) == 0 && static_cast<std::uintmax_t>(st.st_size) > max_size)
    (void)::ftruncate(fd, 0);
  ::flock(fd, LOCK_UN);
  return std::unique_ptr<LogFile>(new LogFile(std::make_unique<Handles>(Handles{fd})));
}

void LogFile::Append(std::string_view text) {
  // One write per line keeps lines whole; the lock keeps other processes' lines out of ours.
  ::flock(handles_->fd, LOCK_EX);
  base::WriteAll(handles_->fd, text);
  ::flock(handles_->fd, LOCK_UN);
}

}  // namespace logging
