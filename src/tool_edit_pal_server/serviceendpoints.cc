/*
 * Builds the rental service's requests and reads its answers. Each EasyHttpRequest comes from
 * NewRequest, which sets every base address as a host and adds the edition's headers and the
 * token; the builders then add their form parameters. The save upload takes another path:
 * UploadHeaderBlock writes the headers as text, and UploadSave hands that block and the archive to
 * HttpUploadFile, trying the addresses in turn. The free functions at the end turn a transfer's
 * outcome and body into what the window shows.
 */
#include "tool_edit_pal_server/serviceendpoints.h"

#include <cstdlib>

#include "base/commandline.h"
#include "base/logging.h"
#include "easyhttprequest.h"
#include "http/httptransfer.h"
#include "serviceaddresses.h"
#include "tool_edit_pal_server/errorcommon.h"
#include "tool_edit_pal_server/memoryresponse.h"
#include "tool_edit_pal_server/uploadresponse.h"
#include "util.h"

std::vector<std::string> ServiceBaseAddresses(bool test_environment, Edition edition) {
  if (test_environment)
    return {TestServiceHost()};
  // In the test environment the test host replaces the production list entirely, so no request
  // falls over to production.
  return InstalledServiceAddresses(edition).base_addresses;
}

std::string ServiceBaseAddress(bool test_environment, Edition edition) {
  return ServiceBaseAddresses(test_environment, edition).front();
}

std::string ServiceBaseAddress(const base::CommandLine& command_line, Edition edition) {
  return ServiceBaseAddress(command_line.HasSwitch(kSwitchEnableTestEnvironment), edition);
}

bool AddTestEnvironmentTrustAnchors(bool test_environment) {
  if (!test_environment)
    return false;
  // An unset or empty variable adds nothing and logs nothing.
  const char* pem_file = std::getenv(kExtraTrustAnchorsVariable);
  if (!pem_file || !*pem_file)
    return false;
  std::string error;
  if (!AddExtraRootCertificatesFile(pem_file, &error)) {
    LOG(WARNING) << kExtraTrustAnchorsVariable << " ignored: " << error;
    return false;
  }
  LOG(INFO) << "Trusting the extra root certificates of " << pem_file;
  return true;
}

// Empty for every edition but Global.
std::string ClientLanguageValue(Edition edition) { return edition == Global ? "en" : ""; }

std::string ProductLineValue(Edition edition) { return edition == Global ? "NR" : ""; }

namespace {

std::vector<std::string> NonEmpty(std::vector<std::string> addresses) {
  // One empty address keeps base_address() and front() valid when the list is empty.
  if (addresses.empty())
    addresses.emplace_back();
  return addresses;
}

}  // namespace

ServiceEndpoints::ServiceEndpoints(std::string base_address, Edition edition)
    : base_addresses_({std::move(base_address)}), edition_(edition) {}

ServiceEndpoints::ServiceEndpoints(std::vector<std::string> base_addresses, Edition edition)
    : base_addresses_(NonEmpty(std::move(base_addresses))), edition_(edition) {}

std::shared_ptr<EasyHttpRequest> ServiceEndpoints::NewRequest(const char* path, int method,
                                                              const std::string& token) const {
  auto request = EasyHttpRequest::Create(path, method);
  // Every base address goes to the request, in order.
  request->SetHosts(base_addresses_);
  // AddHeader leaves out empty values, so with China only the token goes out.
  request->AddHeader(kClientLanguageHeader, ClientLanguageValue(edition_));
  request->AddHeader(kProductLineHeader, ProductLineValue(edition_));
  request->AddHeader(kTokenHeader, token);
  return request;
}

std::shared_ptr<EasyHttpRequest> ServiceEndpoints::VerifyToken(const std::string& token) const {
  return NewRequest(kTokenVerifyPath, EasyHttpRequest::kGet, token);
}

std::shared_ptr<EasyHttpRequest> ServiceEndpoints::UpdateConfig(
    const std::string& token, const std::string& settings_text) const {
  auto request = NewRequest(kConfigUpdatePath, EasyHttpRequest::kPost, token);
  // Escaped so that the form body carries the brackets, equals signs, ampersands and line ends
  // of the settings text intact.
  request->SetParam(kConfigParam, EscapeUrlComponent(settings_text));
  return request;
}

std::shared_ptr<EasyHttpRequest> ServiceEndpoints::Reboot(const std::string& token) const {
  return NewRequest(kRebootPath, EasyHttpRequest::kPost, token);
}

std::shared_ptr<EasyHttpRequest> ServiceEndpoints::Memory(const std::string& token) const {
  return NewRequest(kMemoryPath, EasyHttpRequest::kGet, token);
}

std::shared_ptr<EasyHttpRequest> ServiceEndpoints::SavedGames(const std::string& token) const {
  return NewRequest(kSavedGamePath, EasyHttpRequest::kGet, token);
}

std::shared_ptr<EasyHttpRequest> ServiceEndpoints::Rollback(
    const std::string& token, const std::string& saved_game_pwd) const {
  auto request = NewRequest(kRollbackPath, EasyHttpRequest::kPost, token);
  // Escaped like the settings text, so characters in the identifier cannot split the form body.
  request->SetParam(kSavedGamePwdParam, EscapeUrlComponent(saved_game_pwd));
  return request;
}

std::shared_ptr<EasyHttpRequest> ServiceEndpoints::DeleteSaves(const std::string& token) const {
  return NewRequest(kDeleteSavesPath, EasyHttpRequest::kDelete, token);
}

// Only the first address; UploadSave itself tries them all.
std::string ServiceEndpoints::UploadUrl() const { return base_address() + kSaveUploadPath; }

std::string ServiceEndpoints::UploadHeaderBlock(const std::string& token) const {
  std::string block;
  auto add_line = [&block](const char* name, const std::string& value) {
    if (!block.empty())
      block += "\r\n";
    block += name;
    block += ": ";
    block += value;
  };
  // The three-character string spells out the zero byte, which a plain literal would end at.
  // Example: the token "ab\ncd" leaves the block without a Token line.
  if (token.find_first_of(std::string("\r\n\0", 3)) == std::string::npos) {
    add_line(kTokenHeader, token);
  } else {
    LOG(WARNING) << "Save upload: the token holds a line break or a zero byte; not sent";
  }
  // Checked here because add_line, unlike AddHeader, would write a header with an empty value.
  if (edition_ == Global) {
    add_line(kClientLanguageHeader, ClientLanguageValue(edition_));
    add_line(kProductLineHeader, ProductLineValue(edition_));
  }
  return block;
}

int ServiceEndpoints::UploadSave(const std::string& token, const std::filesystem::path& archive,
                                 std::string* response_body,
                                 const HttpUploadProgress& on_progress) const {
  // The transfer layer takes the path in the system's narrow encoding, UTF-8 here.
  const std::string header_block = UploadHeaderBlock(token);
  // Stays 0 only without addresses; base_addresses_ is never empty, so at least one attempt runs.
  int status = 0;
  for (const std::string& base_address : base_addresses_) {
    status = HttpUploadFile(base_address + kSaveUploadPath, header_block, archive.string(),
                            response_body, on_progress);
    // Any other status, a transfer failure included, moves on to the next address; the last
    // attempt's status is returned.
    if (status == 200)
      break;
  }
  return status;
}

AnswerText FailedOperationText(const std::string& body) {
  ErrorCommon error;
  // An empty body skips parsing. A body that does not parse is not a service answer, so the
  // connection error is shown.
  if (!body.empty() && error.ParseFromJson(body, nullptr))
    return {true, error.error_msg};
  return {false, kTextServerConnectionError};
}

std::optional<int> ShownMemoryLoad(bool ok, const MemoryResponse& memory) {
  if (!ok)
    return std::nullopt;
  return memory.memory_percent;
}

AnswerText RollbackResultText(bool ok) {
  // Both results are text ids, not service messages.
  return {false, ok ? kTextOperationSucceeded : kTextOperationFailed};
}

bool IsUploadAccepted(int status, const std::string& body) {
  if (status != 200)
    return false;
  UploadResponse answer;
  // A 200 answer whose body does not parse, or whose success is 0, still counts as failed.
  return answer.ParseFromJson(body, nullptr) && answer.success != 0;
}

AnswerText UploadResultText(int status, const std::string& body) {
  return {false, IsUploadAccepted(status, body) ? kTextOperationSucceeded : kTextOperationFailed};
}
