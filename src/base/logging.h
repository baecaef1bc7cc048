#pragma once

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// Logging to one file shared by all threads and processes that use it.
//
// A line reads "[MMDD/HHMMSS:LEVEL:file.cc(123)] message\n". Until InitLogging succeeds, entries
// are dropped. Never log the server token or a password: register such values with AddSecret as
// soon as they are known, so that a slip is masked rather than written.
//
//   LOG(INFO) << "uploaded " << size << " bytes";

namespace logging {

enum LogSeverity : int {
  LOG_VERBOSE = -1,
  LOG_INFO = 0,
  LOG_WARNING = 1,
  LOG_ERROR = 2,
  LOG_ERROR_REPORT = 3,
  LOG_FATAL = 4,
};

// A file larger than this is emptied when it is opened; one of exactly this size is not.
inline constexpr std::uintmax_t kMaxLogFileSize = 1048576;

struct LoggingSettings {
  // Tried in order; the first file that can be opened for appending is used.
  std::vector<std::filesystem::path> candidates;
  // A candidate whose folder is missing gets the folder (mode 0700) when it is tried.
  bool create_missing_folders = false;
  int min_level = LOG_VERBOSE;
};

// Opens the log file. False when no candidate could be opened; entries are then dropped.
bool InitLogging(const LoggingSettings& settings);
// Closes the log file; later entries are dropped.
void CloseLogFile();
// The file entries go to, or an empty path.
std::filesystem::path CurrentLogFilePath();

// Every later entry has each occurrence of `secret` replaced by "***". Values shorter than four
// characters are not masked (they would mask ordinary words).
void AddSecret(std::string_view secret);
void RemoveSecret(std::string_view secret);

// Tests: also hands each finished line to `sink` (nullptr removes it).
void SetLogSinkForTesting(std::function<void(LogSeverity, const std::string&)> sink);

// Formats one entry without the line feed; exposed for tests.
std::string FormatLogLine(LogSeverity severity, std::string_view file, int line,
                          std::string_view message, const std::tm& local_time);

const char* SeverityName(LogSeverity severity);

class LogMessage {
 public:
  LogMessage(const char* file, int line, LogSeverity severity);
  ~LogMessage();
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;

  std::ostream& stream() { return stream_; }

 private:
  const char* file_;
  int line_;
  LogSeverity severity_;
  std::ostringstream stream_;
};

}  // namespace logging

#define LOG(severity) ::logging::LogMessage(__FILE__, __LINE__, ::logging::LOG_##severity).stream()
#define LOG_IF(severity, condition) \
  if (!(condition)) {               \
  } else                            \
    LOG(severity)
