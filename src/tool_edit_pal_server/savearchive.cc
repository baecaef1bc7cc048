#include "tool_edit_pal_server/savearchive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/atomicfilewriter.h"
#include "base/logging.h"
#include "base/stringutil.h"
#include "tool_edit_pal_server/zipwriter.h"

namespace {

constexpr int kDeflateLevel = 8;

class FolderPacker {
 public:
  FolderPacker(ZipWriter* writer, const struct stat& archive)
      : writer_(writer), archive_(archive) {}

  // Packs the folder open on `dir`; false when the archive could not be written.
  bool Pack(int dir, const std::string& prefix) {
    std::vector<std::string> files, folders;
    if (!List(dir, &files, &folders))
      return true;  // an unreadable folder is left out
    for (const std::string& name : files) {
      if (!PackFile(dir, name, prefix + name))
        return false;
    }
    for (const std::string& name : folders) {
      int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0)
        continue;
      bool ok = Pack(sub, prefix + name + "/");
      ::close(sub);
      if (!ok)
        return false;
    }
    return true;
  }

 private:
  static bool List(int dir, std::vector<std::string>* files, std::vector<std::string>* folders) {
    int listing = ::dup(dir);
    if (listing < 0)
      return false;
    DIR* stream = ::fdopendir(listing);
    if (!stream) {
      ::close(listing);
      return false;
    }
    while (const dirent* entry = ::readdir(stream)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
        continue;
      struct stat st;
      // Links are neither followed nor packed: a link inside a save must not pull a file from
      // elsewhere into the upload.
      if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        continue;
      if (S_ISREG(st.st_mode))
        files->push_back(entry->d_name);
      if (S_ISDIR(st.st_mode))
        folders->push_back(entry->d_name);
    }
    ::closedir(stream);
    std::sort(files->begin(), files->end());
    std::sort(folders->begin(), folders->end());
    return true;
  }

  bool PackFile(int dir, const std::string& name, const std::string& entry_name) {
    int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
      return true;
    struct stat st;
    bool skip = ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
                (st.st_dev == archive_.st_dev && st.st_ino == archive_.st_ino);
    ZipWriter::AddResult result = ZipWriter::AddResult::kUnreadable;
    if (!skip) {
      result =
          writer_->AddFile(fd, st, entry_name, IsStoredArchiveName(entry_name) ? 0 : kDeflateLevel);
    }
    ::close(fd);
    return result != ZipWriter::AddResult::kWriteFailed;
  }

  ZipWriter* writer_;
  struct stat archive_;
};

}  // namespace

bool IsStoredArchiveName(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos)
    return false;
  std::string_view extension = name.substr(dot);
  for (std::string_view stored : {".Z", ".zip", ".zoo", ".arc", ".lzh", ".arj", ".gz", ".tgz"}) {
    if (base::EqualsCaseInsensitiveASCII(extension, stored))
      return true;
  }
  return false;
}

bool ZipSaveFolder(const std::filesystem::path& folder, const std::filesystem::path& archive) {
  if (::unlink(archive.c_str()) != 0 && errno != ENOENT) {
    LOG(WARNING) << "cannot remove the old archive " << archive.string() << ": "
                 << std::strerror(errno);
  }
  base::AtomicFileWriter::RemoveLeftovers(archive);

  base::AtomicFileWriter out(archive, 0600);
  struct stat out_info;
  if (!out.is_open() || ::fstat(out.fd(), &out_info) != 0) {
    LOG(ERROR) << "cannot create the archive " << archive.string() << ": " << std::strerror(errno);
    return false;
  }

  bool ok = true;
  {
    ZipWriter writer(out.fd());
    int root = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root >= 0) {
      ok = FolderPacker(&writer, out_info).Pack(root, "");
      ::close(root);
    } else {
      LOG(WARNING) << "cannot open the save folder " << folder.string() << ": "
                   << std::strerror(errno);
    }
    ok = ok && writer.Finish();
    if (ok)
      LOG(INFO) << "packed " << writer.entry_count() << " files of " << folder.string();
  }
  int error = errno;
  if (ok && !out.Commit()) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    LOG(ERROR) << "cannot write the archive " << archive.string() << ": " << std::strerror(error);
  }
  return ok;
}
