// The control service's endpoints against the in-process stand-in service: base address, paths,
// methods, headers per edition, escaped parameters, the upload's own header block, and what the
// answers mean.
#include "tool_edit_pal_server/serviceendpoints.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/commandline.h"
#include "easyhttprequest.h"
#include "easyhttprequest_testloop.h"
#include "faultplan.h"
#include "savearchive.h"
#include "serviceaddresses.h"
#include "support/scopedenvironment.h"
#include "support/scopedtempdir.h"
#include "support/testutil.h"
#include "tool_edit_pal_server/memoryresponse.h"
#include "tool_edit_pal_server/savedgameresponse.h"

namespace {

using request_test::AnswerLoop;
using request_test::HasHeaderLine;
using request_test::LinesFrom;
using request_test::Sandbox;
using sandbox::RecordedRequest;
using sandbox::RequestRecord;

using test_support::ScopedEnvironmentVariable;

// Checks how ServiceBaseAddress picks a host. The --enable-test-environment switch, or the bool
// true, selects TestServiceHost for both editions. Any other command line, even one carrying other
// switches, gets the edition's production host.
TEST(ServiceAddressTest, TheTestSwitchChoosesTheTestHostWhateverTheEdition) {
  // With std::nullopt the variable is unset for this scope, so TestServiceHost returns the build's
  // default rather than an address left in the caller's environment.
  ScopedEnvironmentVariable unset("QUILLOR_TEST_HOST", std::nullopt);
  // No address file of the user's own stands in for the build's addresses.
  test_support::ScopedTempDir config;
  ScopedEnvironmentVariable no_user_file("XDG_CONFIG_HOME", config.path().string());
  const base::CommandLine with_switch({"quillor", "--enable-test-environment"});
  // A proxy switch is not the test switch, so this command line must still lead to the production
  // host.
  const base::CommandLine without({"quillor", "--enable-http-proxy=127.0.0.1:8888"});
  // Without the variable, the build's default: the stand-in service's default address unless the
  // build says otherwise.
  EXPECT_EQ(TestServiceHost().rfind("https://", 0), 0u);
  EXPECT_EQ(TestServiceHost().back(), '/');
  for (Edition edition : {Global, China}) {
    SCOPED_TRACE(edition);
    EXPECT_EQ(ServiceBaseAddress(with_switch, edition), TestServiceHost());
    EXPECT_EQ(ServiceBaseAddress(without, edition), ProductionServiceHost(edition));
    // The bool overload with false behaves like a command line without the switch.
    EXPECT_EQ(ServiceBaseAddress(false, edition), ProductionServiceHost(edition));
  }
  {
    // The override lasts only until the closing brace, so later checks see the variable unset
    // again.
    ScopedEnvironmentVariable overridden("QUILLOR_TEST_HOST", "https://127.0.0.1:9/");
    // With the switch on, a set QUILLOR_TEST_HOST is returned as given.
    EXPECT_EQ(ServiceBaseAddress(true, Global), "https://127.0.0.1:9/");
  }
  // Both production hosts are base addresses of their own, ending in a slash.
  EXPECT_NE(ProductionServiceHost(Global), ProductionServiceHost(China));
  for (Edition edition : {Global, China}) {
    EXPECT_EQ(ProductionServiceHost(edition).rfind("https://", 0), 0u);
    EXPECT_EQ(ProductionServiceHost(edition).back(), '/');
  }
  // The purchase pages differ per edition; only a path fragment of each is checked.
  EXPECT_NE(PurchasePageUrl(Global).find("/en/game-servers/palworld-checkout/"), std::string::npos);
  EXPECT_NE(PurchasePageUrl(China).find("/topic/A00000006"), std::string::npos);
  // For an Edition cast from 7, both functions return an empty string instead of falling back to
  // one edition's page or host.
  EXPECT_EQ(PurchasePageUrl(static_cast<Edition>(7)), "");
  EXPECT_EQ(ProductionServiceHost(static_cast<Edition>(7)), "");
}

// Maps raw answer bodies to what the window shows, with no network involved: failure texts, the
// upload verdict and its text, the memory load and the rollback text.
TEST(ServiceAnswerTest, TheAnswersMeanWhatTheWindowShows) {
  struct FailureCase {
    std::string body;
    AnswerText expected;
  };
  // A JSON body with error_code counts as a service message, whether the code is a string or a
  // number. Its error_msg is passed on even when missing, which gives an empty text. Anything else
  // (HTML, a transport error line, a JSON array, an empty body) falls back to the
  // res_err_server_conn text id.
  const std::vector<FailureCase> failures = {
      {"{\"error_code\":\"E1\",\"error_msg\":\"Server is busy\"}", {true, "Server is busy"}},
      {"{\"error_code\":17,\"error_msg\":\"numeric code\"}", {true, "numeric code"}},
      {"{\"error_code\":\"E1\"}", {true, ""}},
      {"<html><body>502 Bad Gateway</body></html>", {false, "res_err_server_conn"}},
      {"curl_easy_perform() failed:Timeout was reached\n", {false, "res_err_server_conn"}},
      {"[]", {false, "res_err_server_conn"}},
      {"", {false, "res_err_server_conn"}},
  };
  for (const auto& [body, expected] : failures) {
    AnswerText text = FailedOperationText(body);
    EXPECT_EQ(text.is_service_message, expected.is_service_message) << body;
    EXPECT_EQ(text.text, expected.text) << body;
  }

  struct UploadCase {
    int status;
    std::string body;
    bool accepted;
  };
  // Only status 200 with the number 1 in success is accepted. true, 0, a missing key, a non-JSON
  // body, and status 500 even with success 1 are all refused.
  const std::vector<UploadCase> uploads = {
      {200, "{\"success\":1}", true},     {200, "{\"success\":0}", false},
      {200, "{\"success\":true}", false}, {200, "not json", false},
      {500, "{\"success\":1}", false},    {200, "{}", false},
  };
  for (const auto& [status, body, accepted] : uploads) {
    EXPECT_EQ(IsUploadAccepted(status, body), accepted) << status << " " << body;
    // UploadResultText yields text ids, not translated text, one id per verdict.
    EXPECT_EQ(UploadResultText(status, body).text,
              accepted ? "res_op_server_success_text" : "res_op_server_failed_text");
  }

  MemoryResponse memory;
  memory.memory_percent = 87;
  // The percent is returned only when the request succeeded; on failure the result is nullopt,
  // however the record is filled.
  EXPECT_EQ(ShownMemoryLoad(true, memory), 87);
  EXPECT_EQ(ShownMemoryLoad(false, memory), std::nullopt);
  // RollbackResultText depends only on the success flag.
  EXPECT_EQ(RollbackResultText(true).text, "res_op_server_success_text");
  EXPECT_EQ(RollbackResultText(false).text, "res_op_server_failed_text");
}

// The stand-in service reached the way the window reaches a service: the test switch and
// QUILLOR_TEST_HOST pointing at it.
class ServiceEndpointsTest : public ::testing::Test {
 protected:
  // Proxy variables are cleared so requests reach the loopback sandbox directly. SIGPIPE is
  // ignored so a peer closing a socket mid-write does not end the process. The sandbox must be
  // running before its base address goes into QUILLOR_TEST_HOST.
  void SetUp() override {
    test_support::ClearProxyEnvironment();
    test_support::IgnoreSigpipe();
    ASSERT_TRUE(sandbox_.Start());
    test_host_ =
        std::make_unique<ScopedEnvironmentVariable>("QUILLOR_TEST_HOST", sandbox_.base_address());
  }

  // Builds endpoints the way the window does: the test switch makes ServiceBaseAddress return
  // QUILLOR_TEST_HOST, which points at the sandbox.
  ServiceEndpoints Endpoints(Edition edition) const {
    const base::CommandLine command_line({"quillor", "--enable-test-environment"});
    return ServiceEndpoints(ServiceBaseAddress(command_line, edition), edition);
  }

  // Starts a raw request; its answer lands in `answers_[name]`.
  void StartRaw(const std::string& name, std::shared_ptr<EasyHttpRequest> request) {
    // The callback captures this, so the fixture must outlive the request. Each answer counts one
    // Done toward the number passed to loop_.Run.
    request->DoRequestAsync([this, name](bool ok, const std::string& body) {
      answers_[name] = {ok, body};
      loop_.Done();
    });
  }

  // The sandbox records a fingerprint of the token rather than the token itself, so header lines
  // are compared against this value.
  std::string Fingerprint() const { return RequestRecord::TokenFingerprint(sandbox_.token()); }

  struct Answer {
    bool ok = false;
    std::string body;
  };
  // Declared before test_host_, so it is destroyed after the environment override is undone.
  Sandbox sandbox_;
  std::unique_ptr<ScopedEnvironmentVariable> test_host_;
  AnswerLoop loop_;
  // Keyed by the names given to StartRaw or used in the typed callbacks. operator[] creates an
  // entry with ok false for a name that was never answered.
  std::map<std::string, Answer> answers_;
};

// Sends every endpoint once with the Global edition. Then, from what the sandbox recorded, checks
// each one's method, path, status and header lines.
TEST_F(ServiceEndpointsTest, EveryEndpointHasItsPathMethodAndGlobalHeaders) {
  ServiceEndpoints endpoints = Endpoints(Global);
  const std::string token = sandbox_.token();
  std::string error;
  // The rollback below needs a backup with the id n1 on the server.
  ASSERT_TRUE(sandbox_.server().service().AddBackup(token, "Nightly", "n1", &error)) << error;

  StartRaw("verify", endpoints.VerifyToken(token));
  StartRaw("config_update",
           endpoints.UpdateConfig(token,
                                  "[/Script/Pal.PalGameWorldSettings]\r\n"
                                  "OptionSettings=(Difficulty=None,ExpRate=2.000000)"));
  StartRaw("reboot", endpoints.Reboot(token));
  std::shared_ptr<MemoryResponse> memory;
  // Typed requests parse the JSON body into a record; the callback keeps it so it can be checked
  // after the loop.
  endpoints.Memory(token)->DoJsonRequestAsync<MemoryResponse>(
      [&](bool ok, std::shared_ptr<MemoryResponse> record) {
        answers_["memory"] = {ok, ""};
        memory = std::move(record);
        loop_.Done();
      });
  std::shared_ptr<SavedGameResponse> saves;
  endpoints.SavedGames(token)->DoJsonRequestAsync<SavedGameResponse>(
      [&](bool ok, std::shared_ptr<SavedGameResponse> record) {
        answers_["saved_game"] = {ok, ""};
        saves = std::move(record);
        loop_.Done();
      });
  endpoints.Rollback(token, "n1")
      ->DoJsonRequestAsync<SavedGameResponse>([&](bool ok, std::shared_ptr<SavedGameResponse>) {
        answers_["rollback"] = {ok, ""};
        loop_.Done();
      });
  // Waits for all six asynchronous answers: verify, config_update, reboot, memory, saved_game and
  // rollback.
  loop_.Run(6);

  // Deleting every save, once the list and the rollback are done with them. Blocking here: the
  // transfer the blocking pool would run.
  answers_["delete"].ok = endpoints.DeleteSaves(token)->DoRequest(&answers_["delete"].body);

  // The upload, as the IO thread sends it (blocking, here on the test's thread).
  test_support::ScopedTempDir dir;
  const std::filesystem::path archive = dir.path() / "PalSavedInfo.zip";
  ASSERT_TRUE(test_support::WriteFile(archive, sandbox::MakeDemoSaveArchive("endpoint test")));
  std::string upload_body;
  // UploadSave blocks, returns the HTTP status, and writes the body through the pointer.
  int upload_status = endpoints.UploadSave(token, archive, &upload_body);
  EXPECT_TRUE(IsUploadAccepted(upload_status, upload_body)) << upload_status << upload_body;

  struct Expected {
    const char* endpoint;
    const char* method;
    const char* target;
  };
  const Expected expected[] = {
      {"verify", "GET", "/api/pw_supplier/v1/token/verify"},
      {"config_update", "POST", "/api/pw_supplier/v1/server/config/update"},
      {"reboot", "POST", "/api/pw_supplier/v1/server/reboot"},
      {"memory", "GET", "/api/pw_supplier/v1/server/memory"},
      {"saved_game", "GET", "/api/pw_supplier/v1/server/saved_game"},
      {"rollback", "POST", "/api/pw_supplier/v1/server/saved_game/action/rollback"},
      // The delete path's own leading slash after the base address's final one.
      {"delete", "DELETE", "//api/pw_supplier/v1/server/delete/onfile"},
      {"upload", "POST", "/api/pw_supplier/v1/server/saved_game/action/cover"},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.endpoint);
    RecordedRequest sent = sandbox_.Only(e.endpoint);
    EXPECT_EQ(sent.method, e.method);
    EXPECT_EQ(sent.target, e.target);
    EXPECT_EQ(sent.status, 200);
    // The upload sends its own header block, with a blank after each colon, in the order token,
    // language, product. The other requests send language, product, token with no blank.
    if (std::string(e.endpoint) == "upload") {
      EXPECT_EQ(LinesFrom(sent, "Token: " + Fingerprint(), 3),
                (std::vector<std::string>{"Token: " + Fingerprint(), "Client-Language: en",
                                          "Product-Line: NR"}));
      // The archive goes as a single multipart part named file, carrying the archive's file name
      // and a zip content type.
      ASSERT_EQ(sent.parts.size(), 1u);
      EXPECT_EQ(sent.parts[0].name, "file");
      EXPECT_EQ(sent.parts[0].filename, "PalSavedInfo.zip");
      EXPECT_EQ(sent.parts[0].content_type, "application/zip");
    } else {
      // Only the asynchronous requests and the blocking delete stored an ok flag; the upload's
      // verdict was already checked through IsUploadAccepted.
      EXPECT_TRUE(answers_[e.endpoint].ok);
      EXPECT_EQ(LinesFrom(sent, "Client-Language:en", 3),
                (std::vector<std::string>{"Client-Language:en", "Product-Line:NR",
                                          "Token:" + Fingerprint()}));
    }
    // The bodiless POST and DELETE send an empty body.
    if (std::string(e.endpoint) == "reboot" || std::string(e.endpoint) == "delete") {
      EXPECT_EQ(sent.body, "");
    }
  }
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory->memory_percent, 42);
  ASSERT_TRUE(saves);
  EXPECT_FALSE(saves->saved_game_list.empty());
  // UploadUrl joins base address and path with a single slash, unlike the delete request's target.
  EXPECT_EQ(endpoints.UploadUrl(),
            sandbox_.base_address() + "api/pw_supplier/v1/server/saved_game/action/cover");
}

// Values with reserved characters must survive form encoding. This is checked both in the body
// that was sent and in what the service stored.
TEST_F(ServiceEndpointsTest, ParameterValuesArriveWholeThroughTheirEscapes) {
  ServiceEndpoints endpoints = Endpoints(Global);
  const std::string token = sandbox_.token();
  const std::string settings =
      "[/Script/Pal.PalGameWorldSettings]\r\n"
      "OptionSettings=(Difficulty=None,ServerName=\"Tom & Jerry\",ServerPassword=\"a=b+c\")";
  // The UTF-8 bytes C3 BC are escaped one byte at a time, giving %C3%BC in the rollback body
  // below.
  const std::string backup_id = "week 1 \xC3\xBC";  // a blank and a u with diaeresis
  std::string error;
  ASSERT_TRUE(sandbox_.server().service().AddBackup(token, "Weekly", backup_id, &error)) << error;

  StartRaw("config_update", endpoints.UpdateConfig(token, settings));
  bool rollback_ok = false;
  endpoints.Rollback(token, backup_id)
      ->DoJsonRequestAsync<SavedGameResponse>([&](bool ok, std::shared_ptr<SavedGameResponse>) {
        rollback_ok = ok;
        loop_.Done();
      });
  loop_.Run(2);

  const std::string config_body = sandbox_.Only("config_update").body;
  // Blanks become %20 rather than +, and CR LF becomes %0D%0A. For example, "[/Script" starts the
  // body as %5B%2FScript.
  EXPECT_EQ(config_body.rfind("config=%5B%2FScript%2FPal.PalGameWorldSettings%5D%0D%0A", 0), 0u)
      << config_body;
  EXPECT_NE(config_body.find("Tom%20%26%20Jerry"), std::string::npos) << config_body;
  // No raw & appears in the body: the one in "Tom & Jerry" becomes %26, so the body holds a single
  // config parameter.
  EXPECT_EQ(config_body.find('&'), std::string::npos) << config_body;
  EXPECT_TRUE(answers_["config_update"].ok) << answers_["config_update"].body;
  auto snapshot = sandbox_.server().service().Snapshot(token);
  ASSERT_TRUE(snapshot && snapshot->settings);
  // The stored settings equal the input byte for byte, so decoding reverses the escaping exactly.
  EXPECT_EQ(*snapshot->settings, settings);

  EXPECT_EQ(sandbox_.Only("rollback").body, "saved_game_pwd=week%201%20%C3%BC");
  EXPECT_TRUE(rollback_ok);
}

// The China edition sends only the token header, on the plain request and on the upload alike.
TEST_F(ServiceEndpointsTest, ChinaSendsOnlyTheToken) {
  ServiceEndpoints endpoints = Endpoints(China);
  const std::string token = sandbox_.token();
  StartRaw("verify", endpoints.VerifyToken(token));
  loop_.Run(1);

  test_support::ScopedTempDir dir;
  const std::filesystem::path archive = dir.path() / "PalSavedInfo.zip";
  // The body is not a zip: the sandbox still answers 200, but with success 0, so the upload is
  // refused while its headers are still recorded.
  ASSERT_TRUE(test_support::WriteFile(archive, "not a zip"));
  std::string upload_body;
  int upload_status = endpoints.UploadSave(token, archive, &upload_body);
  EXPECT_EQ(upload_status, 200);
  EXPECT_FALSE(IsUploadAccepted(upload_status, upload_body)) << upload_body;  // {"success":0}

  // UploadHeaderBlock joins its lines with CR LF; for Global it adds the language and product
  // lines after the token.
  EXPECT_EQ(endpoints.UploadHeaderBlock("t0k"), "Token: t0k");
  EXPECT_EQ(Endpoints(Global).UploadHeaderBlock("t0k"),
            "Token: t0k\r\nClient-Language: en\r\nProduct-Line: NR");
  for (const char* endpoint : {"verify", "upload"}) {
    SCOPED_TRACE(endpoint);
    RecordedRequest sent = sandbox_.Only(endpoint);
    EXPECT_FALSE(HasHeaderLine(sent, "Client-Language"));
    EXPECT_FALSE(HasHeaderLine(sent, "Product-Line"));
    const std::string token_line =
        (std::string(endpoint) == "upload" ? "Token: " : "Token:") + Fingerprint();
    // The upload keeps its blank after the colon for China too.
    EXPECT_EQ(LinesFrom(sent, token_line, 1), std::vector<std::string>{token_line});
  }
  EXPECT_TRUE(answers_["verify"].ok);
}

// The body of a failed request decides the message. A JSON error shows the service's own text; an
// HTML page shows only the connection error id.
TEST_F(ServiceEndpointsTest, AnErrorBodyShowsItsMessageAndAnHtmlPageTheConnectionError) {
  ServiceEndpoints endpoints = Endpoints(Global);
  const std::string token = sandbox_.token();
  sandbox::Fault error_body;
  error_body.status = 500;
  error_body.body = sandbox::Fault::Body::kError;
  error_body.error_msg = "The server is busy.";
  error_body.count = 1;
  sandbox::Fault html_page;
  html_page.status = 502;
  html_page.body = sandbox::Fault::Body::kHtml;
  html_page.count = 1;

  // Faults are set per endpoint name before the requests start.
  sandbox_.server().service().faults().Set("reboot", error_body);
  sandbox_.server().service().faults().Set("delete", html_page);
  StartRaw("error body", endpoints.Reboot(token));
  StartRaw("html page", endpoints.DeleteSaves(token));
  loop_.Run(2);

  // With an error status the raw request reports failure but still hands over the body, which
  // FailedOperationText then reads.
  EXPECT_FALSE(answers_["error body"].ok);
  AnswerText shown = FailedOperationText(answers_["error body"].body);
  EXPECT_TRUE(shown.is_service_message);
  EXPECT_EQ(shown.text, "The server is busy.");

  EXPECT_FALSE(answers_["html page"].ok);
  shown = FailedOperationText(answers_["html page"].body);
  EXPECT_FALSE(shown.is_service_message);
  EXPECT_EQ(shown.text, "res_err_server_conn");
}

}  // namespace

namespace {

// ServiceEndpoints takes a list of base addresses. When the first does not answer, both the
// blocking request and the upload go on to the next one.
TEST_F(ServiceEndpointsTest, AnAddressThatDoesNotAnswerFailsOverToTheNext) {
  // Nothing listens on the first address.
  const std::string dead =
      "https://localhost:" + std::to_string(test_support::FreeLoopbackPort()) + "/";
  // Before any request, the current base address is the first one in the list.
  ServiceEndpoints endpoints({dead, sandbox_.base_address()}, Global);
  EXPECT_EQ(endpoints.base_address(), dead);
  std::string body;
  EXPECT_TRUE(endpoints.VerifyToken(sandbox_.token())->DoRequest(&body)) << body;

  test_support::ScopedTempDir dir;
  const std::filesystem::path archive = dir.path() / "PalSavedInfo.zip";
  ASSERT_TRUE(test_support::WriteFile(archive, sandbox::MakeDemoSaveArchive("fail-over")));
  int status = endpoints.UploadSave(sandbox_.token(), archive, &body);
  EXPECT_TRUE(IsUploadAccepted(status, body)) << status << body;
  // The upload must be recorded by the sandbox, which is reachable only through the second
  // address.
  sandbox_.Only("upload");
}

}  // namespace
