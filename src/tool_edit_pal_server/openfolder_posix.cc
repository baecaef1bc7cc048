/*
 * Implements OpenFolder on POSIX, each folder held as a descriptor that its State closes.
 * Subfolders and files are opened with openat relative to the parent's descriptor, so renaming
 * paths above them cannot redirect them.
 */
#include "tool_edit_pal_server/openfolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

struct OpenFolder::State {
  explicit State(int fd) : fd(fd) {}
  ~State() { ::close(fd); }
  int fd;
};

namespace {

// Reads errno, so call it straight after the failing call: ENOENT gives kGone, anything else
// kFailed.
OpenFolder::OpenResult ResultOfFailure() {
  return errno == ENOENT ? OpenFolder::OpenResult::kGone : OpenFolder::OpenResult::kFailed;
}

}  // namespace

OpenFolder::OpenFolder(std::unique_ptr<State> state) : state_(std::move(state)) {}
OpenFolder::~OpenFolder() = default;

OpenFolder::OpenResult OpenFolder::Open(const std::filesystem::path& path,
                                        std::unique_ptr<OpenFolder>* folder,
                                        std::error_code* error) {
  // Without O_NOFOLLOW a link at the chosen path is followed; O_DIRECTORY makes the open fail on a
  // non-folder.
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (error)
      *error = std::error_code(errno, std::system_category());
    return ResultOfFailure();
  }
  folder->reset(new OpenFolder(std::make_unique<State>(fd)));
  return OpenResult::kOpened;
}

OpenFolder::OpenResult OpenFolder::OpenSubfolder(const std::string& name,
                                                 std::unique_ptr<OpenFolder>* folder) const {
  // O_NOFOLLOW makes a link named here fail, and since that failure is not ENOENT it comes back as
  // kFailed.
  int fd = ::openat(state_->fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return ResultOfFailure();
  folder->reset(new OpenFolder(std::make_unique<State>(fd)));
  return OpenResult::kOpened;
}

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
OpenFolder::OpenResult OpenFolder::OpenFile(const std::string& name,
                                            base::PlatformFile* file) const {
  *file = ::openat(state_->fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  return *file >= 0 ? OpenResult::kOpened : ResultOfFailure();
}

bool OpenFolder::List(std::vector<Entry>* entries) const {
  // fdopendir takes over its descriptor and closedir closes it, so a duplicate is used and
  // state_->fd stays open.
  int listing = ::dup(state_->fd);
  if (listing < 0)
    return false;
  DIR* stream = ::fdopendir(listing);
  if (!stream) {
    ::close(listing);
    return false;
  }
  // The copy shares its position with the folder's descriptor, which an earlier listing left at
  // the end.
  ::rewinddir(stream);
  while (const dirent* entry = ::readdir(stream)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
      continue;
    struct stat st;
    // Links are not followed, so a link is typed kOther; any failure other than ENOENT keeps the
    // entry with looked_at false.
    bool looked_at = ::fstatat(state_->fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!looked_at && errno == ENOENT)
      continue;  // removed since the listing began
    Entry listed;
    listed.name = entry->d_name;
    listed.looked_at = looked_at;
    if (looked_at) {
      listed.type = S_ISREG(st.st_mode)   ? FileInfo::Type::kRegular
                    : S_ISDIR(st.st_mode) ? FileInfo::Type::kFolder
                                          : FileInfo::Type::kOther;
      listed.size = static_cast<uint64_t>(st.st_size);
    }
    entries->push_back(std::move(listed));
  }
  ::closedir(stream);
  return true;
}

bool OpenFolder::WasRemoved() const {
  struct stat st;
  // An open folder that was removed has a link count of zero; a failing fstat reports false.
  return ::fstat(state_->fd, &st) == 0 && st.st_nlink == 0;
}
