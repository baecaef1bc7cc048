#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "faultplan.h"
#include "sandboxstate.h"

namespace sandbox {

inline constexpr uint64_t kDefaultMaxInflatedArchiveBytes = uint64_t{1} << 30;

// One part of a multipart/form-data body.
struct UploadedPart {
  std::string name;
  std::string filename;
  std::string content_type;
  std::string_view content;  // the server's copy, valid while the request is handled
};

// A request to the control API, independent of the HTTP server that received it. The body and
// the parts' contents are views of the server's copy: a large upload is never copied again.
struct ApiRequest {
  std::string method;
  std::string target;  // path and query as on the request line
  std::vector<std::pair<std::string, std::string>> headers;  // in wire order
  std::string_view body;                                     // for form bodies
  bool is_multipart = false;
  std::vector<UploadedPart> parts;
};

struct ApiResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  int delay_ms = 0;      // how long the server holds the answer back
  std::string endpoint;  // the endpoint's name (see FaultEndpointNames), empty if unknown
};

// What a test or the control channel may read about one server.
struct ServerSnapshot {
  std::string id;
  std::optional<std::string> settings;  // the stored settings text
  bool restarting = false;
  int memory_percent = 0;
  std::vector<BackupInfo> backups;
  std::optional<std::string> save_sha256;  // SHA-256 of the current save, when there is one
  uint64_t save_size = 0;
};

// The control API: eight endpoints under api/pw_supplier/v1/, each authenticated by its Token
// header, over the state in the data folder. Thread-safe.
//
//   GET    api/pw_supplier/v1/token/verify                      200 {}
//   POST   api/pw_supplier/v1/server/config/update              form config=<settings text>
//   POST   api/pw_supplier/v1/server/reboot                     200 {}
//   GET    api/pw_supplier/v1/server/memory                     200 {"memory_percent":42}
//   GET    api/pw_supplier/v1/server/saved_game                 200 {"saved_game_list":[...]}
//   POST   api/pw_supplier/v1/server/saved_game/action/rollback form saved_game_pwd=<id>
//   DELETE api/pw_supplier/v1/server/delete/onfile              200 {}
//   POST   api/pw_supplier/v1/server/saved_game/action/cover    multipart part "file" (ZIP)
//
// Failures answer {"error_code": "...", "error_msg": "..."}. Repeated slashes in a path count
// as one, so the delete path's "//api/..." form is served.
class SandboxService {
 public:
  struct Config {
    std::filesystem::path data_dir;
    int restart_seconds = 60;
    // Milliseconds since the epoch; tests inject their own clock.
    std::function<int64_t()> now_ms;
    // An uploaded archive that inflates to more than this is refused.
    uint64_t max_inflated_archive_bytes = kDefaultMaxInflatedArchiveBytes;
    // Tests: called when the check of an uploaded archive starts.
    std::function<void()> on_archive_check;
  };

  // Opens (on a first start: creates) the state in `config.data_dir`. `demo_token` receives the
  // demo server's token on a first start and is cleared otherwise.
  static std::unique_ptr<SandboxService> Open(Config config, std::string* demo_token,
                                              std::string* error);

  // Answers one request. Requests are served concurrently, the state is changed one at a time.
  ApiResponse Handle(const ApiRequest& request);

  // Whether the headers hold exactly one Token header naming a known server: a request without
  // it is refused whatever its body.
  bool Authenticates(const std::vector<std::pair<std::string, std::string>>& headers);

  FaultPlan& faults() { return faults_; }

  // Control operations (tests, the control channel). Tokens name the server.
  bool AddToken(std::string_view token, std::string* server_id, std::string* error);
  bool AddBackup(std::string_view token, const std::string& name, const std::string& pwd,
                 std::string* error);
  bool SetMemoryPercent(std::string_view token, int percent, std::string* error);
  std::optional<ServerSnapshot> Snapshot(std::string_view token);

 private:
  explicit SandboxService(Config config);

  int64_t Now() const;
  std::optional<std::string> ServerFor(
      const std::vector<std::pair<std::string, std::string>>& headers) const;
  // Encodes the answer as the request and the fault ask, and sets its delay.
  ApiResponse Finish(ApiResponse response, const std::string& endpoint,
                     const std::optional<Fault>& fault, const ApiRequest& request);
  // Refuses an upload whose part is missing or whose archive is not a usable save; nothing when
  // it may be stored. Needs no lock.
  std::optional<ApiResponse> CheckUpload(const ApiRequest& request);
  ApiResponse Dispatch(const std::string& endpoint, const std::string& server_id,
                       const ApiRequest& request);
  ApiResponse UpdateConfig(ServerInfo* server, const ApiRequest& request);
  ApiResponse Reboot(ServerInfo* server);
  ApiResponse Memory(ServerInfo* server);
  ApiResponse SavedGames(ServerInfo* server);
  ApiResponse Rollback(ServerInfo* server, const ApiRequest& request);
  ApiResponse DeleteSaves(ServerInfo* server);
  ApiResponse Upload(ServerInfo* server, const ApiRequest& request);
  // Marks the server as restarting from now on; false when the state cannot be written.
  bool MarkRestarting(ServerInfo* server, std::string* error);

  const Config config_;
  std::mutex mutex_;
  SandboxState state_;
  FaultPlan faults_;
};

// True when `text` is a settings file: the section line "[/Script/Pal.PalGameWorldSettings]" and
// one line "OptionSettings=(...)", separated by CR LF (or LF), optionally followed by empty lines.
bool IsSettingsText(std::string_view text);

}  // namespace sandbox
