#include "base/logging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <mutex>

#include "base/fileutil.h"

namespace logging {
namespace {

struct LogState {
  std::mutex mutex;
  int fd = -1;
  std::filesystem::path path;
  int min_level = LOG_VERBOSE;
  std::vector<std::string> secrets;
  std::function<void(LogSeverity, const std::string&)> sink;
};

LogState& State() {
  static auto* state = new LogState;  // never destroyed: threads may log during exit
  return *state;
}

int OpenForAppend(const std::filesystem::path& path, bool create_folder) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0 && errno == ENOENT && create_folder && path.has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    ::chmod(path.parent_path().c_str(), 0700);
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }
  if (fd < 0)
    return -1;
  // The size rule is applied under the same lock as the appends of other processes.
  ::flock(fd, LOCK_EX);
  struct stat st {};
  if (::fstat(fd, &st) == 0 && static_cast<std::uintmax_t>(st.st_size) > kMaxLogFileSize)
    (void)::ftruncate(fd, 0);
  ::flock(fd, LOCK_UN);
  return fd;
}

void WriteLocked(int fd, const std::string& text) {
  // One write per line keeps lines whole; the lock keeps other processes' lines out of ours.
  ::flock(fd, LOCK_EX);
  base::WriteAll(fd, text);
  ::flock(fd, LOCK_UN);
}

std::string_view BaseName(std::string_view file) {
  size_t slash = file.find_last_of("/\\");
  return slash == std::string_view::npos ? file : file.substr(slash + 1);
}

void MaskSecrets(std::string& text, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    size_t pos = 0;
    while ((pos = text.find(secret, pos)) != std::string::npos) {
      text.replace(pos, secret.size(), "***");
      pos += 3;
    }
  }
}

}  // namespace

const char* SeverityName(LogSeverity severity) {
  switch (severity) {
    case LOG_VERBOSE:
      return "VERBOSE";
    case LOG_INFO:
      return "INFO";
    case LOG_WARNING:
      return "WARNING";
    case LOG_ERROR:
      return "ERROR";
    case LOG_ERROR_REPORT:
      return "ERROR_REPORT";
    case LOG_FATAL:
      return "FATAL";
  }
  return "UNKNOWN";
}

std::string FormatLogLine(LogSeverity severity, std::string_view file, int line,
                          std::string_view message, const std::tm& t) {
  char stamp[32];
  std::snprintf(stamp, sizeof(stamp), "%02d%02d/%02d%02d%02d", t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  std::string text;
  text.reserve(48 + message.size());
  text += '[';
  text += stamp;
  text += ':';
  text += SeverityName(severity);
  text += ':';
  text += BaseName(file);
  text += '(';
  text += std::to_string(line);
  text += ")] ";
  text += message;
  return text;
}

// Call with the state's lock held.
static void CloseLogFileLocked(LogState& state) {
  if (state.fd >= 0)
    ::close(state.fd);
  state.fd = -1;
  state.path.clear();
}

bool InitLogging(const LoggingSettings& settings) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  CloseLogFileLocked(state);
  state.min_level = settings.min_level;
  for (const auto& candidate : settings.candidates) {
    if (candidate.empty())
      continue;
    int fd = OpenForAppend(candidate, settings.create_missing_folders);
    if (fd >= 0) {
      state.fd = fd;
      state.path = candidate;
      return true;
    }
  }
  return false;
}

void CloseLogFile() {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  CloseLogFileLocked(state);
}

std::filesystem::path CurrentLogFilePath() {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  return state.path;
}

void AddSecret(std::string_view secret) {
  if (secret.size() < 4)
    return;
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  if (std::find(state.secrets.begin(), state.secrets.end(), secret) == state.secrets.end())
    state.secrets.emplace_back(secret);
  // Longer secrets first, so that one holding another is masked whole.
  std::sort(state.secrets.begin(), state.secrets.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

void RemoveSecret(std::string_view secret) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  std::erase(state.secrets, std::string(secret));
}

void SetLogSinkForTesting(std::function<void(LogSeverity, const std::string&)> sink) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  state.sink = std::move(sink);
}

LogMessage::LogMessage(const char* file, int line, LogSeverity severity)
    : file_(file), line_(line), severity_(severity) {}

LogMessage::~LogMessage() {
  LogState& state = State();
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string text = FormatLogLine(severity_, file_, line_, stream_.str(), local);

  std::lock_guard lock(state.mutex);
  if (severity_ < state.min_level)
    return;
  MaskSecrets(text, state.secrets);
  if (state.sink)
    state.sink(severity_, text);
  if (state.fd >= 0) {
    text += '\n';
    WriteLocked(state.fd, text);
  }
}

}  // namespace logging
