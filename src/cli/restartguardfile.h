#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/platformfile.h"
#include "tool_edit_pal_server/restartguard.h"

// The restart guard of the command line. Each run of quillor-cli is a process of its own, so the
// time of the last server operation is kept in a small per-user state file, one line per server:
// a second run within RestartGuard::kRestartSeconds of an operation on the same server is refused
// as the window refuses it. The window keeps its own guard in memory.
//
// A server is named by ServerKey: a fingerprint of the service address and the token, so the file
// holds no token. The file is the user's alone (0600 in a 0700 folder on Linux) and is replaced
// atomically. While a guarded operation runs, its run holds an exclusive lock on a file beside it:
// a second run started meanwhile waits, then finds the operation recorded and is refused.
class RestartGuardFile {
 public:
  // Linux: $XDG_STATE_HOME/quillor/cli-restart-guard, else
  // ~/.local/state/quillor/cli-restart-guard. Windows: quillor\cli-restart-guard in the user's
  // local application data. Empty when there is no such folder.
  static std::filesystem::path DefaultPath();

  RestartGuardFile(std::filesystem::path path, std::string server_key, RestartGuard::Clock clock);
  ~RestartGuardFile();
  RestartGuardFile(const RestartGuardFile&) = delete;
  RestartGuardFile& operator=(const RestartGuardFile&) = delete;

  // Creates the folder and takes the lock, waiting for another run that holds it. False, with
  // `error`, when the folder or the lock file cannot be had.
  bool Lock(std::string* error);

  // True when more than kRestartSeconds have passed since this server's last recorded operation
  // (or none is recorded). A record up to kRestartSeconds in the future refuses too, as the
  // window's guard does when the clock goes back; one further ahead is taken as damaged and
  // ignored, so that it cannot hold the server back for ever.
  bool IsOperationAllowed() const;
  // Seconds until an operation is allowed again; 0 when it is now.
  int64_t SecondsToWait() const;

  // Records now for this server, keeping the other servers' lines that are still within the
  // guard. False, with `error`, when the file cannot be written.
  bool RecordOperation(std::string* error);

 private:
  // The recorded time of this server, or 0.
  int64_t RecordedTime() const;

  // Opens `lock_path` and locks it whole, waiting for another run that holds it (per platform).
  // kInvalidPlatformFile, with `error`, when that fails.
  static base::PlatformFile TakeLock(const std::filesystem::path& lock_path, std::string* error);

  const std::filesystem::path path_;
  const std::string server_key_;
  RestartGuard::Clock clock_;
  // Held open, and so locked, until the guard goes.
  base::PlatformFile lock_file_ = base::kInvalidPlatformFile;
};

// The first 16 hexadecimal digits of the SHA-256 of the base address, a line feed and the token.
std::string ServerKey(const std::string& base_address, const std::string& token);
