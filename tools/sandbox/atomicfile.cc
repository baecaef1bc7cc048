/*
 * Wraps the base file helpers with error text for the sandbox tool, and makes sure a state folder
 * exists, is a real directory, belongs to the user and is private.
 */
#include "atomicfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/atomicfilewriter.h"
#include "base/fileutil.h"

namespace sandbox {
namespace {

std::string ErrnoText(const std::string& what, const std::filesystem::path& path) {
  // This reads errno, so it must run right after the call that failed.
  return what + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view contents, mode_t mode,
                         std::string* error) {
  if (base::WriteFileAtomically(path, contents, mode))
    return true;
  if (error)
    *error = ErrnoText("cannot write", path);
  return false;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::string data;
  if (!base::ReadFileToString(path, &data))
    return std::nullopt;
  return data;
}

bool EnsurePrivateFolder(const std::filesystem::path& dir, std::string* error) {
  std::error_code ec;
  // Errors here are ignored; the lstat below decides.
  std::filesystem::create_directories(dir, ec);
  struct stat st {};
  // lstat does not follow links, so a symlink in place of the folder fails S_ISDIR and is
  // rejected.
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
  // chmod runs only when the permission bits differ: 0755 gets chmod 0700, while 0700 is left
  // alone.
  if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) {
    if (error)
      *error = ErrnoText("cannot make private", dir);
    return false;
  }
  return true;
}

}  // namespace sandbox
