/*
 * Keeps the restart guard's per-server times as "key=seconds" lines. Lock makes the folder and
 * takes the lock file beside the state file. Each check rereads this server's time.
 * RecordOperation rewrites the whole file with now for this server.
 */
#include "cli/restartguardfile.h"

#include <openssl/sha.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
#include <utility>

#include "base/atomicfilewriter.h"
#include "base/fileutil.h"
#include "base/hexencoding.h"
#include "base/utfconvert.h"

namespace {

// The file is a few short lines; anything larger is not ours.
constexpr size_t kMaxFileBytes = 64 * 1024;

// "key=seconds" lines; malformed lines are skipped.
std::map<std::string, int64_t> ParseRecords(std::string_view text) {
  std::map<std::string, int64_t> records;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // A line with no equals sign or with an empty key is skipped, and a later line for the same
    // key replaces an earlier one.
    size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0)
      continue;
    std::string_view number = line.substr(equals + 1);
    int64_t seconds = 0;
    // The number must fill the rest of the line, so "k=12x" or a line ending in a carriage return
    // is dropped.
    auto [at, error] = std::from_chars(number.data(), number.data() + number.size(), seconds);
    if (error == std::errc() && at == number.data() + number.size())
      records[std::string(line.substr(0, equals))] = seconds;
  }
  return records;
}

}  // namespace

RestartGuardFile::RestartGuardFile(std::filesystem::path path, std::string server_key,
                                   RestartGuard::Clock clock)
    : path_(std::move(path)), server_key_(std::move(server_key)), clock_(std::move(clock)) {}

RestartGuardFile::~RestartGuardFile() {
  if (lock_file_ != base::kInvalidPlatformFile)
    base::ClosePlatformFile(lock_file_);  // also lets go of the lock
}

bool RestartGuardFile::Lock(std::string* error) {
  if (path_.empty()) {
    *error = "no folder for the restart guard's state";
    return false;
  }
  std::error_code ec;
  std::filesystem::path folder = path_.parent_path();
  // The folder's permissions are narrowed only when it is created here; a folder that already
  // exists is left as it is.
  if (!std::filesystem::is_directory(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (!ec)
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    if (ec) {
      *error = "cannot create " + base::PathToUTF8(folder) + ": " + ec.message();
      return false;
    }
  }
  std::filesystem::path lock_path = path_;
  lock_path += ".lock";
  lock_file_ = TakeLock(lock_path, error);
  return lock_file_ != base::kInvalidPlatformFile;
}

int64_t RestartGuardFile::RecordedTime() const {
  std::string text;
  // A file that cannot be read counts as no record, time 0.
  if (!base::ReadFileToString(path_, &text, kMaxFileBytes))
    return 0;
  auto records = ParseRecords(text);
  auto found = records.find(server_key_);
  return found == records.end() ? 0 : found->second;
}

int64_t RestartGuardFile::SecondsToWait() const {
  int64_t elapsed = clock_() - RecordedTime();
  // With K as kRestartSeconds: elapsed 0 waits K+1 seconds and elapsed K waits 1. Elapsed K+1, or
  // anything below -K, waits 0. A record 10 seconds ahead waits K+11.
  if (elapsed > RestartGuard::kRestartSeconds || elapsed < -RestartGuard::kRestartSeconds)
    return 0;
  return RestartGuard::kRestartSeconds + 1 - elapsed;
}

bool RestartGuardFile::IsOperationAllowed() const { return SecondsToWait() == 0; }

bool RestartGuardFile::RecordOperation(std::string* error) {
  const int64_t now = clock_();
  std::string text;
  // A failed read is not an error: the file is then rebuilt from this server's line alone.
  base::ReadFileToString(path_, &text, kMaxFileBytes);
  auto records = ParseRecords(text);
  records[server_key_] = now;
  std::string updated;
  // std::map iterates in key order, so the lines are written sorted by key.
  for (const auto& [key, seconds] : records) {
    // Lines whose guard has passed hold nothing any more.
    if (key != server_key_ && now - seconds > RestartGuard::kRestartSeconds)
      continue;
    updated += key + "=" + std::to_string(seconds) + "\n";
  }
  if (!base::WriteFileAtomically(path_, updated, 0600)) {
    *error = "cannot write " + base::PathToUTF8(path_) + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::string ServerKey(const std::string& base_address, const std::string& token) {
  std::string material = base_address + "\n" + token;
  unsigned char digest[SHA256_DIGEST_LENGTH];
  // Only the first 8 bytes of the digest are kept, giving 16 lowercase hex digits; the line feed
  // separates the address from the token.
  SHA256(reinterpret_cast<const unsigned char*>(material.data()), material.size(), digest);
  return base::HexEncode(std::string_view(reinterpret_cast<const char*>(digest), 8),
                         base::HexDigits::kLower);
}
