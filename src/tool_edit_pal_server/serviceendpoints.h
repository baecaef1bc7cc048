#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/httptransfer.h"
#include "programidentity.h"

namespace base {
class CommandLine;
}
class EasyHttpRequest;
class MemoryResponse;

// The wire contract of the rental service's control API: the base address, the eight endpoints
// with their methods, parameters and headers, and what each answer means.
//
// Seven operations are EasyHttpRequest objects, built here and started by the window on the UI
// thread (raw: DoRequestAsync; typed: DoJsonRequestAsync with the record named below); the save
// upload is a blocking transfer run on the IO thread. Every request has the base address as its
// only host and authenticates with its Token header alone.

// Endpoint paths, appended to the base address as they are. The delete path alone begins with a
// slash, so its URL has two slashes between the host name and "api".
inline constexpr char kTokenVerifyPath[] = "api/pw_supplier/v1/token/verify";
inline constexpr char kConfigUpdatePath[] = "api/pw_supplier/v1/server/config/update";
inline constexpr char kRebootPath[] = "api/pw_supplier/v1/server/reboot";
inline constexpr char kMemoryPath[] = "api/pw_supplier/v1/server/memory";
inline constexpr char kSavedGamePath[] = "api/pw_supplier/v1/server/saved_game";
inline constexpr char kRollbackPath[] = "api/pw_supplier/v1/server/saved_game/action/rollback";
inline constexpr char kDeleteSavesPath[] = "/api/pw_supplier/v1/server/delete/onfile";
inline constexpr char kSaveUploadPath[] = "api/pw_supplier/v1/server/saved_game/action/cover";

// Header names and the form parameters' names.
inline constexpr char kClientLanguageHeader[] = "Client-Language";
inline constexpr char kProductLineHeader[] = "Product-Line";
inline constexpr char kTokenHeader[] = "Token";
inline constexpr char kConfigParam[] = "config";
inline constexpr char kSavedGamePwdParam[] = "saved_game_pwd";

// The base addresses, tried in order: the test host (TestServiceHost) alone when
// `test_environment`, whatever the edition; otherwise the edition's production hosts as the
// install sets them (InstalledServiceAddresses).
std::vector<std::string> ServiceBaseAddresses(bool test_environment, Edition edition = kEdition);
// The first of them.
std::string ServiceBaseAddress(bool test_environment, Edition edition = kEdition);
// As above, with `test_environment` the presence of the switch "enable-test-environment".
std::string ServiceBaseAddress(const base::CommandLine& command_line, Edition edition = kEdition);

// The test environment's extra trust anchors. Only when `test_environment` is the PEM file named by
// QUILLOR_EXTRA_CA added to the transfer layer's anchors (a file that cannot be used is logged and
// ignored); otherwise the variable is not read, so that whoever can set the environment cannot
// make the program trust a certificate for the production host. True when anchors were added.
bool AddTestEnvironmentTrustAnchors(bool test_environment);

// The edition's header values: "en" and "NR" with Global, empty (not sent) with China.
std::string ClientLanguageValue(Edition edition = kEdition);
std::string ProductLineValue(Edition edition = kEdition);

// Builds the requests of one service (base address and edition fixed when the window is made).
// Tokens are the server token in UTF-8 as the user typed it; it is read anew for each request.
// Builders may run on any thread; the window uses the UI thread.
class ServiceEndpoints {
 public:
  explicit ServiceEndpoints(std::string base_address, Edition edition = kEdition);
  // With fail-over: every request tries the addresses in order until one answers.
  explicit ServiceEndpoints(std::vector<std::string> base_addresses, Edition edition = kEdition);

  // The first base address.
  const std::string& base_address() const { return base_addresses_.front(); }
  const std::vector<std::string>& base_addresses() const { return base_addresses_; }
  Edition edition() const { return edition_; }

  // GET; raw.
  std::shared_ptr<EasyHttpRequest> VerifyToken(const std::string& token) const;
  // POST with the form parameter config=<the settings-file text, URL-escaped>; raw.
  std::shared_ptr<EasyHttpRequest> UpdateConfig(const std::string& token,
                                                const std::string& settings_text) const;
  // POST with an empty body; raw.
  std::shared_ptr<EasyHttpRequest> Reboot(const std::string& token) const;
  // GET; typed, MemoryResponse.
  std::shared_ptr<EasyHttpRequest> Memory(const std::string& token) const;
  // GET; typed, SavedGameResponse.
  std::shared_ptr<EasyHttpRequest> SavedGames(const std::string& token) const;
  // POST with the form parameter saved_game_pwd=<the backup's identifier, URL-escaped>; typed,
  // SavedGameResponse (nothing of it is used).
  std::shared_ptr<EasyHttpRequest> Rollback(const std::string& token,
                                            const std::string& saved_game_pwd) const;
  // DELETE with an empty body; raw.
  std::shared_ptr<EasyHttpRequest> DeleteSaves(const std::string& token) const;

  // The save upload's URL (at the first base address) and its own header block: "Token: <token>",
  // then with Global "Client-Language: en" and "Product-Line: NR", joined by CR LF, with a blank
  // after each colon. A token holding a line break or a zero byte is left out (the service then
  // refuses the request), so that it cannot add header lines of its own.
  std::string UploadUrl() const;
  std::string UploadHeaderBlock(const std::string& token) const;
  // Sends the archive as the multipart part "file" (application/zip), to each base address in turn
  // until one answers 200. Blocking: run it on the IO thread. Returns the transfer layer's result
  // (200 is the only success) and the answer body of the last attempt. `on_progress`, when set,
  // follows the request's body as it goes out (on the calling thread).
  int UploadSave(const std::string& token, const std::filesystem::path& archive,
                 std::string* response_body, const HttpUploadProgress& on_progress = nullptr) const;

 private:
  std::shared_ptr<EasyHttpRequest> NewRequest(const char* path, int method,
                                              const std::string& token) const;

  // Never empty: an empty list holds one empty address, which no request reaches.
  const std::vector<std::string> base_addresses_;
  const Edition edition_;
};

// What the window shows for an answer: a text id of the language table, or the service's own
// message.
struct AnswerText {
  bool is_service_message = false;
  // The text id, or the service's message (which may be empty).
  std::string text;
};

// Text ids the answers lead to.
inline constexpr char kTextServerConnectionError[] = "res_err_server_conn";
inline constexpr char kTextSavedGamesFailed[] = "res_get_server_saves_failed";
inline constexpr char kTextOperationSucceeded[] = "res_op_server_success_text";
inline constexpr char kTextOperationFailed[] = "res_op_server_failed_text";

// A failed token verification, configuration update, reboot or delete: the body's `error_msg`
// when the body is not empty and parses as an ErrorCommon object (an object without `error_msg`
// gives an empty message), otherwise "res_err_server_conn".
AnswerText FailedOperationText(const std::string& body);

// The memory load to show: the record's memory_percent when the transfer succeeded (0 when the
// body did not parse), nothing (load unavailable) when it failed.
std::optional<int> ShownMemoryLoad(bool ok, const MemoryResponse& memory);

// A rollback: "res_op_server_success_text" when the transfer succeeded, else
// "res_op_server_failed_text".
AnswerText RollbackResultText(bool ok);

// The upload succeeded only when the status is 200, the body parses as an UploadResponse object
// and its `success` is a non-zero JSON integer.
bool IsUploadAccepted(int status, const std::string& body);
// "res_op_server_success_text" or "res_op_server_failed_text" by IsUploadAccepted.
AnswerText UploadResultText(int status, const std::string& body);
