/*
 * Implements the POSIX side of the file-identity helpers. stat supplies device and inode. Names
 * are matched without regard to case by listing the folder with readdir, because the file system
 * itself compares names exactly. FindEntryIgnoringCase tries the exact name first and scans only
 * when it is absent. ResolveIgnoringCase chains that lookup one name per level.
 */
#include "platform/fileidentity.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/stringutil.h"

namespace platform {
namespace {

bool IsDotOrDotDot(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

}  // namespace

bool GetFileIdentity(const std::filesystem::path& path, FileIdentity* identity,
                     FileIdentityError* error) {
  struct stat st;
  // stat follows symbolic links, so a link and its target get the same identity. errno is read
  // right away, before any other call can change it.
  if (::stat(path.c_str(), &st) != 0) {
    if (error)
      *error = {"stat", std::error_code(errno, std::system_category())};
    return false;
  }
  // identity is written only on success and is left untouched on failure.
  identity->device = st.st_dev;
  identity->inode = st.st_ino;
  return true;
}

std::optional<std::filesystem::path> FindEntryIgnoringCase(const std::filesystem::path& folder,
                                                           std::string_view name) {
  // A name that is empty or contains '/' would not name a single entry of folder, so it is
  // refused.
  if (name.empty() || name.find('/') != std::string_view::npos)
    return std::nullopt;
  std::filesystem::path exact = folder / std::string(name);
  struct stat st;
  // lstat does not follow links, so a dangling link with the exact name still counts as present.
  if (::lstat(exact.c_str(), &st) == 0)
    return exact;

  DIR* dir = ::opendir(folder.c_str());
  if (!dir)
    return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(dir)) {
    if (IsDotOrDotDot(entry->d_name) || !base::EqualsCaseInsensitiveASCII(entry->d_name, name))
      continue;
    // Keeps the byte-wise smallest match, so the result does not depend on the order readdir
    // returns. For "Readme", the entries "readme" and "README" both match, and "README" wins
    // because 'R' sorts before 'r'.
    if (!best || *best > entry->d_name)
      best = entry->d_name;
  }
  ::closedir(dir);
  if (!best)
    return std::nullopt;
  return folder / *best;
}

std::optional<std::filesystem::path> ResolveIgnoringCase(
    const std::filesystem::path& folder, std::initializer_list<std::string_view> names) {
  std::filesystem::path current = folder;
  for (std::string_view name : names) {
    std::optional<std::filesystem::path> next = FindEntryIgnoringCase(current, name);
    // One missing level ends the walk. An empty names list returns folder itself.
    if (!next)
      return std::nullopt;
    current = std::move(*next);
  }
  return current;
}

bool IsNonEmptyFolder(const std::filesystem::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir)
    return false;
  bool found = false;
  // Stops at the first real entry, so a large folder is not read to its end.
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsDotOrDotDot(entry->d_name)) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace platform
