#include "base/atomicfilewriter.h"

#include <windows.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include "base/errno_win.h"

namespace base {
namespace {

constexpr int kNameAttempts = 100;

// Any other process or thread picks other names; CREATE_NEW settles the rare clash.
std::wstring RandomSuffix() {
  static std::atomic<uint64_t> counter{0};
  LARGE_INTEGER ticks{};
  ::QueryPerformanceCounter(&ticks);
  uint64_t seed = static_cast<uint64_t>(ticks.QuadPart) ^
                  (static_cast<uint64_t>(::GetCurrentProcessId()) << 32) ^
                  (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  // Letters and digits of one case: Windows names ignore it.
  constexpr wchar_t kDigits[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::wstring suffix;
  for (int i = 0; i < 6; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    suffix += kDigits[(seed >> 33) % 36];
  }
  return suffix;
}

// Gives the finished file `temp` the name `target`; false with the Windows error in `error`.
bool MoveIntoPlace(const wchar_t* temp, const wchar_t* target, bool replace, DWORD* error) {
  // Without MOVEFILE_REPLACE_EXISTING a move never replaces: a target another process made
  // meanwhile is kept.
  auto move = [&] {
    if (::MoveFileExW(temp, target, MOVEFILE_WRITE_THROUGH))
      return true;
    *error = ::GetLastError();
    return false;
  };
  if (!replace)
    return move();
  // ReplaceFileW keeps the old file's identity, attributes and access list but needs an existing
  // target; a new target is moved into place. The second round covers a target that appears or
  // goes in between.
  for (int round = 0; round < 2; ++round) {
    const DWORD attributes = ::GetFileAttributesW(target);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      // A folder is never replaced by a file (as rename refuses on POSIX); not every
      // ReplaceFileW checks that.
      *error = ERROR_ACCESS_DENIED;
      return false;
    }
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      if (move())
        return true;
      if (*error != ERROR_ALREADY_EXISTS && *error != ERROR_FILE_EXISTS)
        return false;
      continue;
    }
    // A reader that did not share deletion (std::ifstream and _wfopen do not) keeps the old file
    // from being renamed or deleted until it closes it: the commit fails. Asked first, because
    // Wine's ReplaceFileW leaves a stray file behind when it finds that out itself.
    HANDLE probe =
        ::CreateFileW(target, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
      *error = ::GetLastError();
      if (*error == ERROR_FILE_NOT_FOUND)
        continue;  // gone meanwhile: moved into place in the next round
      return false;
    }
    ::CloseHandle(probe);
    if (::ReplaceFileW(target, temp, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
      return true;
    *error = ::GetLastError();
    // The old file is gone and the new one still has its temporary name: finish the move, or
    // the target would be missing.
    if (*error == ERROR_UNABLE_TO_MOVE_REPLACEMENT)
      return move();
    if (*error != ERROR_FILE_NOT_FOUND)
      return false;
  }
  return false;
}

}  // namespace

// `permissions` has no meaning here: the file takes the folder's access list.
AtomicFileWriter::AtomicFileWriter(std::filesystem::path target, FilePermissions)
    : target_(std::move(target)) {
  const std::filesystem::path prefix = FolderOf(target_) / TempPrefix(target_);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::filesystem::path candidate = prefix;
    candidate += RandomSuffix();
    // No sharing: nobody else reads a half-written file, and a RemoveLeftovers elsewhere cannot
    // delete it while it is in use.
    HANDLE file = ::CreateFileW(candidate.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      temp_path_ = std::move(candidate);
      file_ = file;
      return;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      errno = ErrnoFromWindowsError(error);
      return;
    }
  }
  errno = EEXIST;
}

bool AtomicFileWriter::Finish(bool replace) {
  if (file_ == kInvalidPlatformFile) {
    errno = EBADF;
    return false;
  }
  bool ok = ::FlushFileBuffers(file_) != 0;
  DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
  if (!::CloseHandle(file_) && ok) {
    ok = false;
    error = ::GetLastError();
  }
  file_ = kInvalidPlatformFile;
  if (ok)
    ok = MoveIntoPlace(temp_path_.c_str(), target_.c_str(), replace, &error);
  if (ok)
    temp_path_.clear();  // moved: nothing is left to remove
  Discard();
  if (!ok) {
    errno = ErrnoFromWindowsError(error);
    return false;
  }
  return true;
}

void AtomicFileWriter::Discard() {
  const int saved = errno;
  if (file_ != kInvalidPlatformFile) {
    ::CloseHandle(file_);
    file_ = kInvalidPlatformFile;
  }
  if (!temp_path_.empty()) {
    ::DeleteFileW(temp_path_.c_str());
    temp_path_.clear();
  }
  errno = saved;
}

void AtomicFileWriter::RemoveLeftovers(const std::filesystem::path& target) {
  const std::wstring prefix = TempPrefix(target).native();
  std::error_code ec;
  for (std::filesystem::directory_iterator it(FolderOf(target), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::wstring name = it->path().filename().native();
    // A writer still at work keeps its file open unshared, so the deletion fails for it.
    if (name.compare(0, prefix.size(), prefix) == 0)
      ::DeleteFileW(it->path().c_str());
  }
}

}  // namespace base
