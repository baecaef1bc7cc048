/*
 * Keeps one process-wide logging state behind a single mutex: the open file, its path, the minimum
 * level, the secrets to mask and an optional test sink. Each LogMessage gathers text through its
 * stream. When it is destroyed it formats a line, then under the lock filters it by level, masks
 * secrets, and hands it to the sink and the file.
 */
#include "base/logging.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <mutex>

#include "base/logfile.h"

namespace logging {
namespace {

struct LogState {
  std::mutex mutex;
  std::unique_ptr<LogFile> file;
  std::filesystem::path path;
  int min_level = LOG_VERBOSE;
  std::vector<std::string> secrets;
  std::function<void(LogSeverity, const std::string&)> sink;
};

LogState& State() {
  static auto* state = new LogState;  // never destroyed: threads may log during exit
  return *state;
}

std::string_view BaseName(std::string_view file) {
  // Either separator counts, so "src\base\x.cc" and "src/base/x.cc" both give "x.cc".
  size_t slash = file.find_last_of("/\\");
  return slash == std::string_view::npos ? file : file.substr(slash + 1);
}

void MaskSecrets(std::string& text, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    size_t pos = 0;
    while ((pos = text.find(secret, pos)) != std::string::npos) {
      text.replace(pos, secret.size(), "***");
      // Searching resumes after the mask, so replaced text is not scanned again; with secrets
      // sorted longest first, a shorter one inside a longer one is already gone.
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
  // For 5 March at 09:07:03 the stamp is "0305/090703"; tm_mon counts from 0, hence the + 1.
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
  state.file.reset();
  state.path.clear();
}

bool InitLogging(const LoggingSettings& settings) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  // The old file closes even when no candidate opens, so a failed call drops later entries rather
  // than sending them to the previous file.
  CloseLogFileLocked(state);
  state.min_level = settings.min_level;
  for (const auto& candidate : settings.candidates) {
    if (candidate.empty())
      continue;
    state.file = LogFile::Open(candidate, settings.create_missing_folders, kMaxLogFileSize);
    if (state.file) {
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
  // Removes every equal entry; a value never added changes nothing.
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
  // Time and formatting come before the lock, so other threads wait only for filtering, masking
  // and writing.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string text = FormatLogLine(severity_, file_, line_, stream_.str(), local);

  std::lock_guard lock(state.mutex);
  // The level is read under the lock because InitLogging may change it; a dropped entry has still
  // been formatted.
  if (severity_ < state.min_level)
    return;
  // Masking comes before both the sink and the file, so neither sees a registered secret.
  MaskSecrets(text, state.secrets);
  if (state.sink)
    state.sink(severity_, text);
  if (state.file) {
    // The line feed goes to the file only; the sink gets the line without it.
    text += '\n';
    state.file->Append(text);
  }
}

}  // namespace logging
