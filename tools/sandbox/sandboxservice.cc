/*
 * Turns one control-API request into an answer over the per-server state. Handle normalizes the
 * target and matches it against the endpoint table. Under the mutex it checks the Token header,
 * the method and any fault, checks an upload's archive without the lock, and then dispatches to
 * one endpoint handler under the lock again. Finish compresses the answer and sets its delay.
 * Handlers that change a server's record work on a copy, write it through SandboxState, and
 * replace the in-memory record only after the write succeeded. The control operations take the
 * same mutex and find the server by its token.
 */
#include "sandboxservice.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "atomicfile.h"
#include "savearchive.h"
#include "wireutil.h"

namespace sandbox {
namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";

// name is what Dispatch and the fault plan go by; path is compared with the normalized target,
// which has no leading slash; method is compared exactly, case included.
struct EndpointSpec {
  const char* name;
  const char* path;
  const char* method;
};

// Each name here needs a matching branch in Dispatch, or a correctly authenticated request falls
// through to its 404.
constexpr EndpointSpec kEndpoints[] = {
    {"verify", "api/pw_supplier/v1/token/verify", "GET"},
    {"config_update", "api/pw_supplier/v1/server/config/update", "POST"},
    {"reboot", "api/pw_supplier/v1/server/reboot", "POST"},
    {"memory", "api/pw_supplier/v1/server/memory", "GET"},
    {"saved_game", "api/pw_supplier/v1/server/saved_game", "GET"},
    {"rollback", "api/pw_supplier/v1/server/saved_game/action/rollback", "POST"},
    {"delete", "api/pw_supplier/v1/server/delete/onfile", "DELETE"},
    {"upload", "api/pw_supplier/v1/server/saved_game/action/cover", "POST"},
};

// The path without its query, leading slashes and repeated slashes.
std::string NormalizedPath(std::string_view target) {
  // Without a '?', find gives npos and substr keeps the whole target.
  target = target.substr(0, target.find('?'));
  std::string out;
  for (char c : target) {
    // Example: "//api//x/?a=1" becomes "api/x/". A trailing slash is kept, so ".../token/verify/"
    // finds no endpoint.
    if (c == '/' && (out.empty() || out.back() == '/'))
      continue;
    out += c;
  }
  return out;
}

// A linear, exact and case-sensitive search.
const EndpointSpec* FindEndpoint(const std::string& path) {
  for (const EndpointSpec& spec : kEndpoints) {
    if (path == spec.path)
      return &spec;
  }
  return nullptr;
}

std::string Dump(const nlohmann::json& value) {
  // Compact output; invalid UTF-8 from client bytes is replaced rather than throwing.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

ApiResponse Json(int status, const nlohmann::json& body) {
  ApiResponse response;
  response.status = status;
  response.content_type = kJsonType;
  response.body = Dump(body);
  return response;
}

ApiResponse Error(int status, const std::string& code, const std::string& message) {
  return Json(status, {{"error_code", code}, {"error_msg", message}});
}

nlohmann::json SavedGameList(const ServerInfo& server) {
  nlohmann::json list = nlohmann::json::array();
  for (const BackupInfo& backup : server.backups)
    list.push_back({{"saved_game_name", backup.name}, {"saved_game_pwd", backup.pwd}});
  return {{"saved_game_list", list}};
}

// The first part named "file" wins; any later one is ignored.
const UploadedPart* FilePart(const ApiRequest& request) {
  for (const UploadedPart& part : request.parts) {
    if (part.name == "file")
      return &part;
  }
  return nullptr;
}

// malformed is true only when DecodeForm rejects the body. nullopt with malformed false means the
// field is absent. The first pair with the name wins.
std::optional<std::string> FormValue(std::string_view body, const std::string& name,
                                     bool* malformed) {
  *malformed = false;
  auto pairs = DecodeForm(body);
  if (!pairs) {
    *malformed = true;
    return std::nullopt;
  }
  for (auto& [key, value] : *pairs) {
    if (key == name)
      return value;
  }
  return std::nullopt;
}

// The status comes from the fault. kOwn and kError both give the usual JSON error body with code
// INJECTED. kEmpty leaves both content type and body empty.
ApiResponse FaultAnswer(const Fault& fault) {
  ApiResponse response;
  response.status = fault.EffectiveStatus();
  switch (fault.body) {
    case Fault::Body::kOwn:
    case Fault::Body::kError:
      return Error(response.status, "INJECTED",
                   fault.error_msg.empty() ? "Injected failure" : fault.error_msg);
    case Fault::Body::kHtml: {
      std::string code = std::to_string(response.status);
      response.content_type = "text/html; charset=utf-8";
      response.body = "<!DOCTYPE html>\r\n<html>\r\n<head><title>" + code +
                      " Error</title></head>\r\n<body>\r\n<center><h1>" + code +
                      " Error</h1></center>\r\n<hr><center>quillor-sandbox</center>\r\n"
                      "</body>\r\n</html>\r\n";
      return response;
    }
    case Fault::Body::kNotJson:
      response.content_type = "text/plain; charset=utf-8";
      response.body = "Service temporarily unavailable, please try again later.\n";
      return response;
    case Fault::Body::kEmpty:
      return response;
    case Fault::Body::kText:
      response.content_type = kJsonType;
      response.body = fault.text;
      return response;
  }
  // Reached only for a Body value outside the cases above.
  return response;
}

}  // namespace

// Splits on LF, drops one CR from each line's end and trailing empty lines, then needs exactly two
// lines. Example: "[section]\r\nOptionSettings=(A=1)\r\n\r\n" gives three lines, the last one
// empty. Popping it leaves two, so the text passes. An empty line between the two lines makes
// three and fails.
bool IsSettingsText(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline is taken whole and ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty())
    lines.pop_back();
  if (lines.size() != 2 || lines[0] != "[/Script/Pal.PalGameWorldSettings]")
    return false;
  std::string_view option = lines[1];
  constexpr std::string_view kPrefix = "OptionSettings=(";
  // "OptionSettings=()" passes, being longer than the 16-character prefix and ending in ')'.
  return option.size() > kPrefix.size() && option.substr(0, kPrefix.size()) == kPrefix &&
         option.back() == ')';
}

// config_ is declared before state_, so it is built first. state_ must read config_ because the
// parameter has already been moved from.
SandboxService::SandboxService(Config config)
    : config_(std::move(config)), state_(config_.data_dir) {}

std::unique_ptr<SandboxService> SandboxService::Open(Config config, std::string* demo_token,
                                                     std::string* error) {
  // An empty clock falls back to milliseconds of the system clock.
  if (!config.now_ms) {
    config.now_ms = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
  }
  // The folder must exist before the state inside it is opened or created.
  if (!EnsurePrivateFolder(config.data_dir, error))
    return nullptr;
  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<SandboxService> service(new SandboxService(std::move(config)));
  if (!service->state_.Open(service->Now(), demo_token, error))
    return nullptr;
  return service;
}

int64_t SandboxService::Now() const { return config_.now_ms(); }

// The checks run in a fixed order: token (401), path (404), method (405), then fault. A request
// with a bad token to an unknown path gets 401.
ApiResponse SandboxService::Handle(const ApiRequest& request) {
  std::string path = NormalizedPath(request.target);
  const EndpointSpec* spec = FindEndpoint(path);
  std::string endpoint = spec ? spec->name : "";
  // Faults shape the answers of authenticated requests to a known endpoint only, so a count
  // is never used up by a request that was refused anyway.
  std::optional<Fault> fault;

  std::optional<ApiResponse> response;
  std::optional<std::string> server_id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    server_id = ServerFor(request.headers);
    if (!server_id) {
      response = Error(401, "TOKEN_INVALID", "The authorization serial number is not valid.");
    } else if (!spec) {
      response = Error(404, "NOT_FOUND", "There is no such operation.");
    } else if (request.method != spec->method) {
      response = Error(405, "METHOD_NOT_ALLOWED",
                       "This operation needs the method " + std::string(spec->method) + ".");
      response->headers.emplace_back("Allow", spec->method);
    } else if ((fault = faults_.TakeFor(endpoint)) && fault->ReplacesAnswer()) {
      response = FaultAnswer(*fault);
    }
  }
  // Inflating an archive takes a while (seconds for a large or hostile one): it is checked
  // before the state is locked, so that other requests are served meanwhile.
  if (!response && endpoint == "upload")
    response = CheckUpload(request);
  // The state may change between the two locked sections. Dispatch looks the server up again and
  // answers 500 if it is gone.
  if (!response) {
    std::lock_guard<std::mutex> lock(mutex_);
    response = Dispatch(endpoint, *server_id, request);
  }
  // Every answer goes through Finish, 401 and 404 included; those carry no fault.
  return Finish(std::move(*response), endpoint, fault, request);
}

bool SandboxService::Authenticates(
    const std::vector<std::pair<std::string, std::string>>& headers) {
  std::lock_guard<std::mutex> lock(mutex_);
  return ServerFor(headers).has_value();
}

// Header names match case-insensitively; the value is used as sent. Two Token headers, even with
// equal values, refuse the request. An empty value matches no server.
std::optional<std::string> SandboxService::ServerFor(
    const std::vector<std::pair<std::string, std::string>>& headers) const {
  // Exactly one Token header, naming a known server.
  int token_count = 0;
  std::string token;
  for (const auto& [name, value] : headers) {
    if (EqualsIgnoreCase(name, "Token")) {
      ++token_count;
      token = value;
    }
  }
  if (token_count != 1)
    return std::nullopt;
  return state_.ServerForToken(token);
}

// Only the last Accept-Encoding header counts. A fault's gzip compresses even an empty body or one
// sent to a client that did not ask for it.
ApiResponse SandboxService::Finish(ApiResponse response, const std::string& endpoint,
                                   const std::optional<Fault>& fault, const ApiRequest& request) {
  response.endpoint = endpoint;

  std::string accept_encoding;
  for (const auto& [name, value] : request.headers) {
    if (EqualsIgnoreCase(name, "Accept-Encoding"))
      accept_encoding = value;
  }
  bool gzip = fault && fault->gzip;
  if (!gzip && !response.body.empty() && AcceptsGzip(accept_encoding))
    gzip = true;
  if (gzip) {
    std::string compressed = GzipCompress(response.body);
    // An empty result for a non-empty body is taken as a failed compression, and the plain body
    // goes out without Content-Encoding.
    if (!compressed.empty() || response.body.empty()) {
      response.body = std::move(compressed);
      response.headers.emplace_back("Content-Encoding", "gzip");
    }
  }
  // Only a fault sets a delay; otherwise it stays 0.
  if (fault)
    response.delay_ms = fault->delay_ms;
  return response;
}

ApiResponse SandboxService::Dispatch(const std::string& endpoint, const std::string& server_id,
                                     const ApiRequest& request) {
  // Called with mutex_ held.
  ServerInfo* server = state_.FindServer(server_id);
  if (!server)
    return Error(500, "STATE", "The server's state is missing.");
  if (endpoint == "verify")
    return Json(200, nlohmann::json::object());
  if (endpoint == "config_update")
    return UpdateConfig(server, request);
  if (endpoint == "reboot")
    return Reboot(server);
  if (endpoint == "memory")
    return Memory(server);
  if (endpoint == "saved_game")
    return SavedGames(server);
  if (endpoint == "rollback")
    return Rollback(server, request);
  if (endpoint == "delete")
    return DeleteSaves(server);
  if (endpoint == "upload")
    return Upload(server, request);
  return Error(404, "NOT_FOUND", "There is no such operation.");
}

bool SandboxService::MarkRestarting(ServerInfo* server, std::string* error) {
  ServerInfo updated = *server;
  // restart_seconds is widened before multiplying, so a large value cannot overflow int. Example:
  // now 1000 and 60 seconds give 61000.
  updated.restarting_until_ms = Now() + int64_t{config_.restart_seconds} * 1000;
  if (!state_.SaveServer(updated, error))
    return false;
  *server = std::move(updated);
  return true;
}

// The settings file is replaced atomically before the server is marked restarting.
ApiResponse SandboxService::UpdateConfig(ServerInfo* server, const ApiRequest& request) {
  bool malformed = false;
  std::optional<std::string> config = FormValue(request.body, "config", &malformed);
  if (malformed)
    return Error(400, "BAD_REQUEST", "The form body is not well-formed.");
  if (!config || config->empty())
    return Error(400, "BAD_REQUEST", "The config parameter is missing.");
  if (!IsSettingsText(*config)) {
    return Error(400, "CONFIG_INVALID",
                 "The settings must be the section line [/Script/Pal.PalGameWorldSettings] and "
                 "one OptionSettings line.");
  }
  std::string error;
  if (!WriteFileAtomically(state_.SettingsPath(server->id), *config, 0600, &error) ||
      !MarkRestarting(server, &error)) {
    std::fprintf(stderr, "quillor-sandbox: %s\n", error.c_str());
    return Error(500, "STORAGE", "The settings could not be stored.");
  }
  return Json(200, nlohmann::json::object());
}

ApiResponse SandboxService::Reboot(ServerInfo* server) {
  std::string error;
  if (!MarkRestarting(server, &error)) {
    std::fprintf(stderr, "quillor-sandbox: %s\n", error.c_str());
    return Error(500, "STORAGE", "The server could not be restarted.");
  }
  return Json(200, nlohmann::json::object());
}

ApiResponse SandboxService::Memory(ServerInfo* server) {
  // The server counts as restarting strictly before the mark. Marked until 61000, it answers 503
  // at 60999 and 200 at 61000.
  if (Now() < server->restarting_until_ms)
    return Error(503, "SERVER_RESTARTING", "The server is restarting, please try again shortly.");
  return Json(200, {{"memory_percent", server->memory_percent}});
}

ApiResponse SandboxService::SavedGames(ServerInfo* server) {
  return Json(200, SavedGameList(*server));
}

ApiResponse SandboxService::Rollback(ServerInfo* server, const ApiRequest& request) {
  bool malformed = false;
  std::optional<std::string> pwd = FormValue(request.body, "saved_game_pwd", &malformed);
  if (malformed)
    return Error(400, "BAD_REQUEST", "The form body is not well-formed.");
  if (!pwd || pwd->empty())
    return Error(400, "BAD_REQUEST", "The saved_game_pwd parameter is missing.");
  // The loop does not stop at a match, so when identifiers repeat the last matching backup is
  // used.
  const BackupInfo* chosen = nullptr;
  for (const BackupInfo& backup : server->backups) {
    if (backup.pwd == *pwd)
      chosen = &backup;
  }
  if (!chosen)
    return Error(404, "BACKUP_NOT_FOUND", "There is no backup with this identifier.");
  // The chosen backup is copied over the current save; the backup list itself does not change, and
  // the answer lists it.
  auto archive = ReadWholeFile(state_.BackupPath(server->id, chosen->file));
  std::string error;
  if (!archive) {
    error = "cannot read backup " + chosen->file;
  } else if (WriteFileAtomically(state_.SavePath(server->id), *archive, 0600, &error) &&
             MarkRestarting(server, &error)) {
    return Json(200, SavedGameList(*server));
  }
  std::fprintf(stderr, "quillor-sandbox: %s\n", error.c_str());
  return Error(500, "STORAGE", "The backup could not be restored.");
}

// Empties the backup list and marks the server restarting, all in one written state.
ApiResponse SandboxService::DeleteSaves(ServerInfo* server) {
  ServerInfo updated = *server;
  std::vector<std::string> files;
  for (const BackupInfo& backup : updated.backups)
    files.push_back(backup.file);
  updated.backups.clear();
  updated.restarting_until_ms = Now() + int64_t{config_.restart_seconds} * 1000;
  std::string error;
  // The list goes first: a backup file left behind is harmless, a listed one that is gone is not.
  if (!state_.SaveServer(updated, &error)) {
    std::fprintf(stderr, "quillor-sandbox: %s\n", error.c_str());
    return Error(500, "STORAGE", "The saves could not be deleted.");
  }
  *server = std::move(updated);
  std::error_code ec;
  // Errors are collected in ec and ignored, so files that are already missing do not fail the
  // request.
  std::filesystem::remove(state_.SavePath(server->id), ec);
  for (const std::string& file : files)
    std::filesystem::remove(state_.BackupPath(server->id, file), ec);
  return Json(200, nlohmann::json::object());
}

// Reads only config_ and the request, which is why Handle calls it without the lock. A bad archive
// gets status 200 with success 0, not an error status.
std::optional<ApiResponse> SandboxService::CheckUpload(const ApiRequest& request) {
  if (!request.is_multipart)
    return Error(400, "BAD_REQUEST", "The save must be sent as multipart/form-data.");
  const UploadedPart* file = FilePart(request);
  if (!file)
    return Error(400, "BAD_REQUEST", "The multipart part \"file\" is missing.");
  if (config_.on_archive_check)
    config_.on_archive_check();
  std::string why;
  if (!CheckSaveArchive(file->content, config_.max_inflated_archive_bytes, &why))
    return Json(200, {{"success", 0}, {"error_msg", "The save archive is not usable: " + why}});
  return std::nullopt;
}

ApiResponse SandboxService::Upload(ServerInfo* server, const ApiRequest& request) {
  // CheckUpload has accepted the part.
  const UploadedPart* file = FilePart(request);
  std::string error;
  int64_t now = Now();
  // The upload becomes the current save and also a new backup with an empty identifier, so
  // AddBackup makes a random one. Then the server is marked restarting.
  if (!WriteFileAtomically(state_.SavePath(server->id), file->content, 0600, &error) ||
      !state_.AddBackup(server, FormatBackupTime(now) + " uploaded save", "", file->content, now,
                        nullptr, &error) ||
      !MarkRestarting(server, &error)) {
    std::fprintf(stderr, "quillor-sandbox: %s\n", error.c_str());
    return Error(500, "STORAGE", "The save could not be stored.");
  }
  return Json(200, {{"success", 1}});
}

bool SandboxService::AddToken(std::string_view token, std::string* server_id, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_.AddToken(token, server_id, error);
}

bool SandboxService::AddBackup(std::string_view token, const std::string& name,
                               const std::string& pwd, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto id = state_.ServerForToken(token);
  ServerInfo* server = id ? state_.FindServer(*id) : nullptr;
  if (!server) {
    *error = "unknown token";
    return false;
  }
  // The backup stored is a demo archive built from the name, not content from the caller.
  return state_.AddBackup(server, name, pwd, MakeDemoSaveArchive(name), Now(), nullptr, error);
}

// The percentage is stored as given, with no range check here.
bool SandboxService::SetMemoryPercent(std::string_view token, int percent, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto id = state_.ServerForToken(token);
  ServerInfo* server = id ? state_.FindServer(*id) : nullptr;
  if (!server) {
    *error = "unknown token";
    return false;
  }
  ServerInfo updated = *server;
  updated.memory_percent = percent;
  if (!state_.SaveServer(updated, error))
    return false;
  *server = std::move(updated);
  return true;
}

// settings stays empty when the settings file cannot be read. The hash and size are set only when
// a save file is read.
std::optional<ServerSnapshot> SandboxService::Snapshot(std::string_view token) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto id = state_.ServerForToken(token);
  ServerInfo* server = id ? state_.FindServer(*id) : nullptr;
  if (!server)
    return std::nullopt;
  ServerSnapshot snapshot;
  snapshot.id = server->id;
  snapshot.settings = ReadWholeFile(state_.SettingsPath(server->id));
  snapshot.restarting = Now() < server->restarting_until_ms;
  snapshot.memory_percent = server->memory_percent;
  snapshot.backups = server->backups;
  if (auto save = ReadWholeFile(state_.SavePath(server->id))) {
    snapshot.save_sha256 = Sha256Hex(*save);
    snapshot.save_size = save->size();
  }
  return snapshot;
}

}  // namespace sandbox
