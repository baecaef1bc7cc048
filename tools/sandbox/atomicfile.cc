#include "atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace sandbox {
namespace {

std::string ErrnoText(const std::string& what, const std::filesystem::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& path,
                         std::string_view contents,
                         mode_t mode,
                         std::string* error) {
  std::filesystem::path temp = path;
  temp += ".tmp-XXXXXX";
  std::string pattern = temp.string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    if (error)
      *error = ErrnoText("cannot create a temporary file beside", path);
    return false;
  }
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, contents) && ::fsync(fd) == 0;
  if (!ok && error)
    *error = ErrnoText("cannot write", pattern);
  if (::close(fd) != 0 && ok) {
    ok = false;
    if (error)
      *error = ErrnoText("cannot close", pattern);
  }
  if (ok && ::rename(pattern.c_str(), path.c_str()) != 0) {
    ok = false;
    if (error)
      *error = ErrnoText("cannot replace", path);
  }
  if (!ok) {
    ::unlink(pattern.c_str());
    return false;
  }
  // Make the rename itself durable.
  int dir_fd = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return true;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad())
    return std::nullopt;
  return data;
}

bool EnsurePrivateFolder(const std::filesystem::path& dir, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (error)
      *error = "not a folder: " + dir.string();
    return false;
  }
  if (st.st_uid != ::getuid()) {
    if (error)
      *error = "the folder belongs to another user: " + dir.string();
    return false;
  }
  if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) {
    if (error)
      *error = ErrnoText("cannot make private", dir);
    return false;
  }
  return true;
}

}  // namespace sandbox
