#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

namespace logging {

// The open log file, which other processes may append to at the same time. Every Append lands
// whole at the file's current end, serialised against the appends of every process that logs to
// the same file (on Windows by a named mutex: "Global\" and the file's full path with every
// backslash made a slash; on Linux by a lock on the file).
class LogFile {
 public:
  // Opens `path` for appending, creating it private to the user; a missing folder is made first
  // (also private) when `create_folder` says so. A file larger than `max_size` is emptied, under
  // the same lock as appends. nullptr when the file cannot be opened.
  static std::unique_ptr<LogFile> Open(const std::filesystem::path& path, bool create_folder,
                                       std::uintmax_t max_size);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Writes `text` at the end of the file in one piece.
  void Append(std::string_view text);

 private:
  struct Handles;  // the system's handles, defined in the platform's file
  explicit LogFile(std::unique_ptr<Handles> handles);

  std::unique_ptr<Handles> handles_;
};

}  // namespace logging
