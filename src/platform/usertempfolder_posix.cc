/*
 * Builds the path of this user's private temporary folder from $TMPDIR and the effective uid, then
 * creates or checks that folder before handing it out. GetUserTempFolder takes its location from
 * UserTempFolderPath; mkdir either creates the folder with mode 0700 or finds one already there,
 * and a handle opened without following links then confirms a directory owned by this uid.
 */
#include "platform/usertempfolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/logging.h"

namespace platform {

std::filesystem::path UserTempFolderPath() {
  const char* tmp = std::getenv("TMPDIR");
  // A relative $TMPDIR such as "tmp" is ignored, so the path never depends on the working
  // directory.
  std::filesystem::path base = (tmp && tmp[0] == '/') ? tmp : "/tmp";
  return base / ("quillor-" + std::to_string(::geteuid()));
}

bool GetUserTempFolder(std::filesystem::path* folder) {
  std::filesystem::path path = UserTempFolderPath();
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    LOG(WARNING) << "cannot create the temporary folder " << path.string() << ": "
                 << std::strerror(errno);
    return false;
  }
  // Check what is there through a handle opened without following links, so that what is checked
  // is what is used.
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    LOG(WARNING) << "the temporary folder " << path.string() << " is not a folder";
    return false;
  }
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
  // An existing folder with mode 0755 has 055 in its 077 bits, so it is narrowed to 0700; a
  // failing fchmod rejects it.
  if (ok && (st.st_mode & 077) != 0)
    ok = ::fchmod(fd, 0700) == 0;
  ::close(fd);
  if (!ok) {
    LOG(WARNING) << "the temporary folder " << path.string() << " is not private to this user";
    return false;
  }
  *folder = path;
  return true;
}

}  // namespace platform
