/*
 * Keeps the persistent state under one data folder. tokens.json maps SHA-256 hashes of tokens to
 * server ids and holds the next server number. Each server has a folder with state.json, a
 * settings file, the current save.zip and numbered backup archives. Open loads all of this or,
 * when tokens.json is absent, makes the demo server s1 with a save and two backups. Server records
 * are changed by writing a copy atomically and then replacing the in-memory entry. Tokens are
 * never stored, only their hashes.
 */
#include "sandboxstate.h"

#include <climits>
#include <cstdint>
#include <ctime>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "atomicfile.h"
#include "savearchive.h"
#include "wireutil.h"

namespace sandbox {
namespace {

constexpr int kStateVersion = 1;
constexpr int64_t kDayMs = 24 * 3600 * 1000LL;

}  // namespace

// Whole seconds in UTC, shown to the minute. Example: 86400000 ms gives "1970-01-02 00:00".
std::string FormatBackupTime(int64_t ms) {
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[32];
  std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M", &tm);
  return text;
}

SandboxState::SandboxState(std::filesystem::path dir) : dir_(std::move(dir)) {}

std::filesystem::path SandboxState::ServerFolder(const std::string& id) const {
  return dir_ / "servers" / id;
}

std::filesystem::path SandboxState::SettingsPath(const std::string& id) const {
  return ServerFolder(id) / "PalWorldSettings.ini";
}

std::filesystem::path SandboxState::SavePath(const std::string& id) const {
  return ServerFolder(id) / "save.zip";
}

std::filesystem::path SandboxState::BackupPath(const std::string& id,
                                               const std::string& file) const {
  return ServerFolder(id) / "backups" / file;
}

bool SandboxState::Open(int64_t now_ms, std::string* demo_token, std::string* error) {
  // demo_token is cleared first, so it is left empty on every path except a first start that
  // succeeds.
  demo_token->clear();
  std::filesystem::path tokens_path = dir_ / "tokens.json";
  std::error_code ec;
  // No tokens.json means a first start.
  if (!std::filesystem::exists(tokens_path, ec))
    return MakeDemoServer(now_ms, demo_token, error);

  auto text = ReadWholeFile(tokens_path);
  // Parsing without exceptions yields a discarded value on bad text, and the object check refuses
  // it.
  nlohmann::json doc = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
  if (!doc.is_object() || !doc.contains("tokens") || !doc["tokens"].is_array()) {
    *error = "cannot read " + tokens_path.string() + " (left as it is)";
    return false;
  }
  if (!ReadIntegerField(doc, "next_server", 1, INT64_MAX, 1, &next_server_)) {
    *error = "bad next_server in " + tokens_path.string() + " (left as it is)";
    return false;
  }
  for (const auto& entry : doc["tokens"]) {
    if (!entry.is_object() || !entry.contains("sha256") || !entry.contains("server") ||
        !entry["sha256"].is_string() || !entry["server"].is_string()) {
      *error = "bad entry in " + tokens_path.string() + " (left as it is)";
      return false;
    }
    std::string server = entry["server"];
    // Server ids name folders: only the ids this program makes are accepted.
    if (server.size() < 2 || server[0] != 's' ||
        server.find_first_not_of("0123456789", 1) != std::string::npos) {
      *error = "bad server id in " + tokens_path.string();
      return false;
    }
    // Several token hashes may name one server; its record is loaded only once.
    server_by_token_hash_[entry["sha256"]] = server;
    if (!servers_.count(server) && !LoadServer(server, error))
      return false;
  }
  return true;
}

// A missing state.json gives a default record with only its id set; an unreadable one fails Open.
bool SandboxState::LoadServer(const std::string& id, std::string* error) {
  ServerInfo server;
  server.id = id;
  std::filesystem::path path = ServerFolder(id) / "state.json";
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    auto text = ReadWholeFile(path);
    nlohmann::json doc = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    try {
      if (!doc.is_object())
        throw std::runtime_error("not an object");
      // Numbers are read only as integers in range: narrowing 1e300 is undefined.
      auto integer = [](const nlohmann::json& object, const char* key, int64_t min, int64_t max,
                        int64_t fallback) {
        int64_t value = 0;
        if (!ReadIntegerField(object, key, min, max, fallback, &value))
          throw std::runtime_error(std::string("bad ") + key);
        return value;
      };
      server.memory_percent =
          static_cast<int>(integer(doc, "memory_percent", INT_MIN, INT_MAX, 42));
      server.restarting_until_ms = integer(doc, "restarting_until_ms", INT64_MIN, INT64_MAX, 0);
      server.next_backup = integer(doc, "next_backup", 1, INT64_MAX, 1);
      // A missing backups key reads as an empty list. at throws on a missing key and get throws on
      // a non-string; both are caught below.
      for (const auto& b : doc.value("backups", nlohmann::json::array())) {
        BackupInfo backup;
        backup.name = b.at("name").get<std::string>();
        backup.pwd = b.at("pwd").get<std::string>();
        backup.file = b.at("file").get<std::string>();
        backup.created_ms = integer(b, "created_ms", INT64_MIN, INT64_MAX, 0);
        // Names with '/', empty names and names starting with '.' (such as "..") are refused, so
        // BackupPath stays inside the backups folder.
        if (backup.file.find('/') != std::string::npos || backup.file.empty() ||
            backup.file[0] == '.')
          throw std::runtime_error("bad backup file name");
        server.backups.push_back(std::move(backup));
      }
    } catch (const std::exception& e) {
      *error = "cannot read " + path.string() + " (left as it is): " + e.what();
      return false;
    }
  }
  servers_[id] = std::move(server);
  return true;
}

bool SandboxState::SaveTokens(std::string* error) {
  nlohmann::json tokens = nlohmann::json::array();
  for (const auto& [hash, server] : server_by_token_hash_)
    tokens.push_back({{"sha256", hash}, {"server", server}});
  nlohmann::json doc = {
      {"version", kStateVersion}, {"next_server", next_server_}, {"tokens", tokens}};
  return WriteFileAtomically(dir_ / "tokens.json", doc.dump(2) + "\n", 0600, error);
}

bool SandboxState::SaveServer(const ServerInfo& server, std::string* error) {
  // The folders are made on every save, so a new server's folder appears with its first record.
  if (!EnsurePrivateFolder(dir_ / "servers", error) ||
      !EnsurePrivateFolder(ServerFolder(server.id), error) ||
      !EnsurePrivateFolder(ServerFolder(server.id) / "backups", error))
    return false;
  nlohmann::json backups = nlohmann::json::array();
  for (const BackupInfo& b : server.backups) {
    backups.push_back(
        {{"name", b.name}, {"pwd", b.pwd}, {"file", b.file}, {"created_ms", b.created_ms}});
  }
  nlohmann::json doc = {{"version", kStateVersion},
                        {"memory_percent", server.memory_percent},
                        {"restarting_until_ms", server.restarting_until_ms},
                        {"next_backup", server.next_backup},
                        {"backups", backups}};
  // Names and identifiers may hold any bytes a client sent; never fail on them.
  std::string text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  return WriteFileAtomically(ServerFolder(server.id) / "state.json", text, 0600, error);
}

// An empty token never matches; other tokens are looked up by their hash.
std::optional<std::string> SandboxState::ServerForToken(std::string_view token) const {
  if (token.empty())
    return std::nullopt;
  auto it = server_by_token_hash_.find(Sha256Hex(token));
  if (it == server_by_token_hash_.end())
    return std::nullopt;
  return it->second;
}

ServerInfo* SandboxState::FindServer(const std::string& id) {
  auto it = servers_.find(id);
  return it == servers_.end() ? nullptr : &it->second;
}

// Refuses an empty or already registered token. The next number is used up once the server's
// record is written. If tokens.json then fails, the hash is removed but the number stays used, so
// the id is not given out again.
bool SandboxState::AddToken(std::string_view token, std::string* server_id, std::string* error) {
  if (token.empty()) {
    *error = "empty token";
    return false;
  }
  std::string hash = Sha256Hex(token);
  if (server_by_token_hash_.count(hash)) {
    *error = "token already registered";
    return false;
  }
  // Guards the increment below against overflow.
  if (next_server_ == INT64_MAX) {
    *error = "no server number left";
    return false;
  }
  ServerInfo server;
  server.id = "s" + std::to_string(next_server_);
  if (!SaveServer(server, error))
    return false;
  ++next_server_;
  server_by_token_hash_[hash] = server.id;
  if (!SaveTokens(error)) {
    server_by_token_hash_.erase(hash);
    return false;
  }
  *server_id = server.id;
  servers_[server.id] = server;
  return true;
}

bool SandboxState::AddBackup(ServerInfo* server, const std::string& name, const std::string& pwd,
                             std::string_view archive, int64_t now_ms, BackupInfo* added,
                             std::string* error) {
  BackupInfo backup;
  backup.name = name;
  // An empty identifier gets a random one; a duplicate one, given or drawn, is refused.
  backup.pwd = pwd.empty() ? RandomHex(8) : pwd;
  for (const BackupInfo& existing : server->backups) {
    if (existing.pwd == backup.pwd) {
      *error = "a backup with this identifier exists";
      return false;
    }
  }
  if (server->next_backup == INT64_MAX) {
    *error = "no backup number left";
    return false;
  }
  // Example: next_backup 3 gives "b3.zip" and leaves 4.
  backup.file = "b" + std::to_string(server->next_backup) + ".zip";
  backup.created_ms = now_ms;
  // The archive is written before the record. If the record then fails, the file stays unlisted.
  if (!EnsurePrivateFolder(ServerFolder(server->id) / "backups", error) ||
      !WriteFileAtomically(BackupPath(server->id, backup.file), archive, 0600, error))
    return false;
  ServerInfo updated = *server;
  updated.next_backup++;
  updated.backups.push_back(backup);
  if (!SaveServer(updated, error))
    return false;
  *server = std::move(updated);
  if (added)
    *added = backup;
  return true;
}

bool SandboxState::MakeDemoServer(int64_t now_ms, std::string* token, std::string* error) {
  std::string new_token = RandomHex(16);
  if (new_token.empty()) {
    *error = "cannot make a token";
    return false;
  }
  // tokens.json is written last: a first start cut short is simply a first start again.
  ServerInfo& server = servers_["s1"];
  server = ServerInfo();
  server.id = "s1";
  if (!SaveServer(server, error) ||
      !WriteFileAtomically(SavePath(server.id), MakeDemoSaveArchive("current"), 0600, error))
    return false;
  // The two-day-old backup is added first, so the list runs from oldest to newest.
  for (int days = 2; days >= 1; --days) {
    int64_t when = now_ms - days * kDayMs;
    if (!AddBackup(&server, FormatBackupTime(when) + " automatic backup", "",
                   MakeDemoSaveArchive("backup " + std::to_string(days)), when, nullptr, error))
      return false;
  }
  // s1 is taken, so the next server is s2.
  next_server_ = 2;
  server_by_token_hash_[Sha256Hex(new_token)] = server.id;
  if (!SaveTokens(error))
    return false;
  *token = new_token;
  return true;
}

}  // namespace sandbox
