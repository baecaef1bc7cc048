/*
 * Implements the Windows side of the file-identity helpers. Identity comes from a handle opened
 * without access rights: its volume serial number and 64-bit file index. FindEntryIgnoringCase
 * relies on the file system ignoring case, so it only checks that the name exists.
 * IsNonEmptyFolder enumerates the folder with a "*" pattern until it meets an entry other than "."
 * and "..".
 */
#include "platform/fileidentity.h"

#include <windows.h>

#include <cwchar>

#include "base/errno_win.h"
#include "base/utfconvert.h"

namespace platform {
namespace {

bool IsDotOrDotDot(const wchar_t* name) {
  return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0;
}

bool Exists(const std::filesystem::path& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

bool GetFileIdentity(const std::filesystem::path& path, FileIdentity* identity,
                     FileIdentityError* error) {
  // No access rights: attributes only, so that files locked by others still answer. A folder
  // opens only with backup semantics.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  // When the attributes cannot be read, flags stay 0, and CreateFileW then reports the actual
  // error.
  const DWORD flags =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
          ? FILE_FLAG_BACKUP_SEMANTICS
          : 0;
  // Requesting no rights and allowing every kind of sharing asks for nothing that another open
  // handle could conflict with.
  HANDLE file =
      ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (error)
      *error = {"CreateFile", base::LastErrorCode()};
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = ::GetFileInformationByHandle(file, &info) != 0;
  // The error is captured before CloseHandle, which could change the last error.
  if (!ok && error)
    *error = {"GetFileInformationByHandle", base::LastErrorCode()};
  ::CloseHandle(file);
  if (!ok)
    return false;
  identity->device = info.dwVolumeSerialNumber;
  // Joins the two 32-bit halves: high 1 and low 2 give 0x100000002.
  identity->inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

std::optional<std::filesystem::path> FindEntryIgnoringCase(const std::filesystem::path& folder,
                                                           std::string_view name) {
  // The file system ignores case itself: the name as given answers for every spelling.
  if (name.empty() || name.find_first_of("/\\") != std::string_view::npos)
    return std::nullopt;
  std::filesystem::path entry = folder / base::UTF8ToPath(name);
  // A name differing only in case still finds the entry, but the returned path keeps the caller's
  // spelling, not the one stored on disk.
  if (!Exists(entry))
    return std::nullopt;
  return entry;
}

bool IsNonEmptyFolder(const std::filesystem::path& folder) {
  WIN32_FIND_DATAW data;
  // FindFirstFileExW already fills data with the first entry, so the loop below tests before it
  // advances. FindExInfoBasic skips fetching short names.
  HANDLE find = ::FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, 0);
  // Both a folder that cannot be opened and a path that is not a folder give false.
  if (find == INVALID_HANDLE_VALUE)
    return false;
  bool found = false;
  do {
    if (!IsDotOrDotDot(data.cFileName)) {
      found = true;
      break;
    }
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  return found;
}

}  // namespace platform
