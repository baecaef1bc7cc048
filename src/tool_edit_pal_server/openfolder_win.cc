/*
 * Implements OpenFolder on Windows with a handle per folder, plus the path it was opened at and
 * the file identity it had then. Listing reads from the handle, but subfolders and files are
 * opened by joining a name onto the stored path, so those opens reach whatever the path names at
 * that moment. Subfolders are opened without following a reparse point at their name. WasRemoved
 * checks both the handle and whether the path still leads to the same identity.
 */
#include "tool_edit_pal_server/openfolder.h"

#include <windows.h>

#include <cstring>

#include "base/utfconvert.h"

struct OpenFolder::State {
  State(HANDLE handle, std::filesystem::path path, platform::FileIdentity identity)
      : handle(handle), path(std::move(path)), identity(identity) {}
  ~State() { ::CloseHandle(handle); }
  HANDLE handle;
  std::filesystem::path path;
  platform::FileIdentity identity;
};

namespace {

// Lets other processes read, write, rename or delete the folder while this handle is open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool IsNotFound(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// A name as UTF-8. A name that is not valid UTF-16 (an unpaired surrogate, which Windows allows)
// keeps each unit as three bytes of its own, which no UTF-8 reader accepts: the packing then
// leaves it out for its name.
std::string NameToUTF8(const wchar_t* name, size_t length) {
  std::u16string_view utf16(reinterpret_cast<const char16_t*>(name), length);
  std::string utf8;
  if (base::UTF16ToUTF8(utf16, &utf8))
    return utf8;
  // Fallback: each UTF-16 unit is encoded on its own in one to three bytes. An unpaired 0xD800
  // gives 0xE0|0xD, 0x80|0x20 and 0x80|0x00, that is ED A0 80, which UTF-8 readers reject.
  utf8.clear();
  for (char16_t unit : utf16) {
    if (unit < 0x80) {
      utf8.push_back(static_cast<char>(unit));
    } else if (unit < 0x800) {
      utf8.push_back(static_cast<char>(0xC0 | (unit >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    } else {
      utf8.push_back(static_cast<char>(0xE0 | (unit >> 12)));
      utf8.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    }
  }
  return utf8;
}

// Opens a folder for listing; `follow` tells whether a reparse point at `path` is followed.
OpenFolder::OpenResult OpenHandle(const std::filesystem::path& path, bool follow, HANDLE* handle,
                                  platform::FileIdentity* identity, std::error_code* error) {
  // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a folder; FILE_FLAG_OPEN_REPARSE_POINT opens
  // a reparse point itself instead of its target.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  *handle = ::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                          kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
  if (*handle == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (error)
      *error = std::error_code(static_cast<int>(code), std::system_category());
    return IsNotFound(code) ? OpenFolder::OpenResult::kGone : OpenFolder::OpenResult::kFailed;
  }
  FileInfo info;
  // The path may name a file; only a folder is kept, and the handle is closed before the failure
  // returns so none leaks.
  if (!GetFileInfo(*handle, &info, error) || info.type != FileInfo::Type::kFolder) {
    if (error && info.type != FileInfo::Type::kFolder)
      *error = std::error_code(ERROR_DIRECTORY, std::system_category());
    ::CloseHandle(*handle);
    return OpenFolder::OpenResult::kFailed;
  }
  *identity = info.identity;
  return OpenFolder::OpenResult::kOpened;
}

}  // namespace

OpenFolder::OpenFolder(std::unique_ptr<State> state) : state_(std::move(state)) {}
OpenFolder::~OpenFolder() = default;

OpenFolder::OpenResult OpenFolder::Open(const std::filesystem::path& path,
                                        std::unique_ptr<OpenFolder>* folder,
                                        std::error_code* error) {
  HANDLE handle;
  platform::FileIdentity identity;
  OpenResult result = OpenHandle(path, /*follow=*/true, &handle, &identity, error);
  if (result == OpenResult::kOpened)
    folder->reset(new OpenFolder(std::make_unique<State>(handle, path, identity)));
  return result;
}

OpenFolder::OpenResult OpenFolder::OpenSubfolder(const std::string& name,
                                                 std::unique_ptr<OpenFolder>* folder) const {
  // Joined onto the stored path, so the subfolder opens at what that path names now, which is not
  // tied to the held handle.
  const std::filesystem::path path = state_->path / base::UTF8ToPath(name);
  HANDLE handle;
  platform::FileIdentity identity;
  OpenResult result = OpenHandle(path, /*follow=*/false, &handle, &identity, nullptr);
  if (result == OpenResult::kOpened)
    folder->reset(new OpenFolder(std::make_unique<State>(handle, path, identity)));
  return result;
}

OpenFolder::OpenResult OpenFolder::OpenFile(const std::string& name,
                                            base::PlatformFile* file) const {
  std::error_code error;
  *file = OpenFileForReading(state_->path / base::UTF8ToPath(name), &error);
  if (*file != base::kInvalidPlatformFile)
    return OpenResult::kOpened;
  // Only a missing file counts as kGone; every other failure, access denied included, is kFailed.
  return error == std::errc::no_such_file_or_directory ? OpenResult::kGone : OpenResult::kFailed;
}

bool OpenFolder::List(std::vector<Entry>* entries) const {
  // Entries are read from the handle, so the listing is of the folder that was opened, even
  // when its path names something else by now.
  alignas(LONGLONG) unsigned char buffer[64 * 1024];
  // The restart class makes the first call begin at the folder's first entry even when an earlier
  // List left the handle at its end; later calls continue from there.
  FILE_INFO_BY_HANDLE_CLASS request = FileIdBothDirectoryRestartInfo;
  for (;;) {
    // ERROR_NO_MORE_FILES ends a complete listing and returns true; any other error returns false,
    // and the entries already pushed stay.
    if (!::GetFileInformationByHandleEx(state_->handle, request, buffer, sizeof(buffer)))
      return ::GetLastError() == ERROR_NO_MORE_FILES;
    request = FileIdBothDirectoryInfo;
    const unsigned char* at = buffer;
    for (;;) {
      const auto* listed = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      // FileNameLength counts bytes and the name has no terminator: 10 bytes give 5 characters.
      const size_t length = listed->FileNameLength / sizeof(wchar_t);
      const bool is_dot =
          (length == 1 && listed->FileName[0] == L'.') ||
          (length == 2 && listed->FileName[0] == L'.' && listed->FileName[1] == L'.');
      if (!is_dot) {
        Entry entry;
        entry.name = NameToUTF8(listed->FileName, length);
        entry.looked_at = true;
        const DWORD attributes = listed->FileAttributes;
        // Reparse points and devices are tested first, so a junction, which also carries the
        // directory attribute, is typed kOther rather than kFolder.
        entry.type = (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
                         ? FileInfo::Type::kOther
                     : (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileInfo::Type::kFolder
                                                               : FileInfo::Type::kRegular;
        entry.size = static_cast<uint64_t>(listed->EndOfFile.QuadPart);
        entries->push_back(std::move(entry));
      }
      // A NextEntryOffset of zero marks the last record in this buffer; the next call fetches
      // more.
      if (listed->NextEntryOffset == 0)
        break;
      at += listed->NextEntryOffset;
    }
  }
}

bool OpenFolder::WasRemoved() const {
  FileInfo info;
  if (GetFileInfo(state_->handle, &info) && info.is_removed)
    return true;
  // A folder deleted while it is open may stay until its last handle closes, and one moved
  // away keeps its handle: its path must still lead to it.
  platform::FileIdentity now;
  // When the identity at the path cannot be read, or differs from the one taken at open, the
  // folder counts as removed.
  return !platform::GetFileIdentity(state_->path, &now) || !(now == state_->identity);
}
