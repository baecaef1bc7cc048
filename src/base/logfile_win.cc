#include "base/logfile.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <system_error>

namespace logging {
namespace {

// Holds the named mutex while alive; without a mutex (its name could not be made) appends go
// unserialised rather than not at all.
class MutexHold {
 public:
  explicit MutexHold(HANDLE mutex) : mutex_(mutex) {
    // WAIT_ABANDONED also gives ownership: a process died while writing, the file is still fine.
    if (mutex_)
      ::WaitForSingleObject(mutex_, INFINITE);
  }
  ~MutexHold() {
    if (mutex_)
      ::ReleaseMutex(mutex_);
  }
  MutexHold(const MutexHold&) = delete;
  MutexHold& operator=(const MutexHold&) = delete;

 private:
  HANDLE mutex_;
};

bool SeekToEnd(HANDLE file) {
  LARGE_INTEGER zero{};
  return ::SetFilePointerEx(file, zero, nullptr, FILE_END) != 0;
}

}  // namespace

struct LogFile::Handles {
  HANDLE file = INVALID_HANDLE_VALUE;
  HANDLE mutex = nullptr;
};

LogFile::LogFile(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

LogFile::~LogFile() {
  ::CloseHandle(handles_->file);
  if (handles_->mutex)
    ::CloseHandle(handles_->mutex);
}

std::unique_ptr<LogFile> LogFile::Open(const std::filesystem::path& path, bool create_folder,
                                       std::uintmax_t max_size) {
  auto open = [&] {
    return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE file = open();
  if (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_PATH_NOT_FOUND && create_folder &&
      path.has_parent_path()) {
    // The new folder inherits the parent's access list, which under the user's profile is the
    // user's own.
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    file = open();
  }
  if (file == INVALID_HANDLE_VALUE)
    return nullptr;

  std::error_code error;
  std::wstring name = std::filesystem::absolute(path, error).wstring();
  if (error)
    name = path.wstring();
  std::replace(name.begin(), name.end(), L'\\', L'/');
  auto handles = std::make_unique<Handles>();
  handles->file = file;
  handles->mutex = ::CreateMutexW(nullptr, FALSE, (L"Global\\" + name).c_str());

  MutexHold hold(handles->mutex);
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(file, &size) && static_cast<std::uintmax_t>(size.QuadPart) > max_size) {
    LARGE_INTEGER zero{};
    if (::SetFilePointerEx(file, zero, nullptr, FILE_BEGIN))
      ::SetEndOfFile(file);
  }
  return std::unique_ptr<LogFile>(new LogFile(std::move(handles)));
}

void LogFile::Append(std::string_view text) {
  MutexHold hold(handles_->mutex);
  if (!SeekToEnd(handles_->file))
    return;
  while (!text.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size(), 1u << 30));
    if (!::WriteFile(handles_->file, text.data(), chunk, &written, nullptr) || written == 0)
      return;
    text.remove_prefix(written);
  }
}

}  // namespace logging
