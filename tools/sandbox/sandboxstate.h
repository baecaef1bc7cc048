#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sandbox {

// One save backup kept for a server.
struct BackupInfo {
  std::string name;  // saved_game_name
  std::string pwd;   // saved_game_pwd: the identifier a rollback names
  std::string file;  // file name in the server's backups folder (never derived from `pwd`)
  int64_t created_ms = 0;
};

// One rented server as the stand-in keeps it.
struct ServerInfo {
  std::string id;
  int memory_percent = 42;
  int64_t restarting_until_ms = 0;
  int64_t next_backup = 1;
  std::vector<BackupInfo> backups;  // in the order the list answer gives them
};

// The persistent state of the stand-in, in its data folder:
//   tokens.json                   SHA-256 of every token and the server it opens (no token in
//                                 the clear)
//   servers/<id>/state.json       memory load, restart mark, backup list
//   servers/<id>/PalWorldSettings.ini   the last settings text accepted
//   servers/<id>/save.zip         the server's current save
//   servers/<id>/backups/<n>.zip  the backups
// Every file is replaced atomically. Not thread-safe: its owner serialises the calls.
class SandboxState {
 public:
  explicit SandboxState(std::filesystem::path dir);

  // Loads the state. On a first start (no tokens.json) it makes a demo server with a save and two
  // backups and returns its newly made token in `demo_token`; otherwise `demo_token` is cleared.
  // A tokens.json that cannot be read is an error and is left untouched.
  bool Open(int64_t now_ms, std::string* demo_token, std::string* error);

  // The server a token opens, or nothing.
  std::optional<std::string> ServerForToken(std::string_view token) const;

  // Registers `token` for a new server. Fails for an empty or already known token.
  bool AddToken(std::string_view token, std::string* server_id, std::string* error);

  ServerInfo* FindServer(const std::string& id);
  bool SaveServer(const ServerInfo& server, std::string* error);

  std::filesystem::path SettingsPath(const std::string& id) const;
  std::filesystem::path SavePath(const std::string& id) const;
  std::filesystem::path BackupPath(const std::string& id, const std::string& file) const;

  // Stores `archive` as a new backup named `name` (identifier `pwd`, or a random one when
  // empty) and saves the server. Fails when `pwd` is already used.
  bool AddBackup(ServerInfo* server, const std::string& name, const std::string& pwd,
                 std::string_view archive, int64_t now_ms, BackupInfo* added, std::string* error);

 private:
  std::filesystem::path ServerFolder(const std::string& id) const;
  bool SaveTokens(std::string* error);
  bool LoadServer(const std::string& id, std::string* error);
  bool MakeDemoServer(int64_t now_ms, std::string* token, std::string* error);

  const std::filesystem::path dir_;
  std::map<std::string, std::string> server_by_token_hash_;
  std::map<std::string, ServerInfo> servers_;
  int64_t next_server_ = 1;
};

// "2024-05-01 06:00" (UTC) for a time in milliseconds since the epoch.
std::string FormatBackupTime(int64_t ms);

}  // namespace sandbox
