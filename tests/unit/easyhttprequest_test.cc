// EasyHttpRequest against real local HTTPS servers: fail-over over hosts, the wire form of
// parameters and headers (read from the stand-in service's record of the raw request), the typed
// answers, and the life of a request its builder has dropped.
#include "easyhttprequest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "easyhttprequest_testloop.h"
#include "http/httptransfer.h"
#include "publicmodel/threads/vantorthreadimpl.h"
#include "support/scopedtempdir.h"
#include "support/testcertificateauthority.h"
#include "support/testtlsserver.h"
#include "support/testutil.h"
#include "tool_edit_pal_server/memoryresponse.h"

namespace {

using request_test::AnswerLoop;
using request_test::Sandbox;
using test_support::ScopedTempDir;
using test_support::TestCertificateAuthority;
using test_support::TestTlsServer;

// When the last host tried cannot be reached, the answer body begins with this text and then the
// transfer error, so the "B then nobody" case checks only this prefix.
constexpr char kFailurePrefix[] = "curl_easy_perform() failed:";

// Two plain HTTPS servers, A and B, whose answers each test sets.
class EasyHttpRequestTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite. Proxy variables are cleared so loopback requests go straight to
  // the servers, SIGPIPE is ignored so a peer closing its socket mid-write does not end the
  // process, and one CA is created that issues every test's server certificate.
  static void SetUpTestSuite() {
    test_support::ClearProxyEnvironment();
    test_support::IgnoreSigpipe();
    temp_ = new ScopedTempDir;
    ca_ = TestCertificateAuthority::Create(temp_->path(), "request-test-root").release();
    ASSERT_TRUE(ca_);
    std::string error;
    // The CA stays among the transfer layer's trust anchors for the rest of the process; without
    // it every handshake with A or B would fail verification before any status is seen.
    ASSERT_TRUE(AddExtraRootCertificatesFile(ca_->certificate_file(), &error)) << error;
  }

  // Each test gets two fresh servers sharing one certificate. They are not started here, so a test
  // registers its handlers first and then calls StartServers.
  void SetUp() override {
    auto certificate = ca_->IssueServerCertificate("server");
    ASSERT_TRUE(certificate);
    a_ = std::make_unique<TestTlsServer>(*certificate);
    b_ = std::make_unique<TestTlsServer>(*certificate);
  }

  // Serves `status` and `body` for every GET, POST and DELETE on `server`.
  static void Answer(TestTlsServer& server, int status, const std::string& body) {
    // Status and body are captured by value because the handler is called after Answer has
    // returned.
    auto handler = [status, body](const httplib::Request&, httplib::Response& response) {
      response.status = status;
      response.set_content(body, "application/json");
    };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Delete(".*", handler);
  }

  void StartServers() {
    ASSERT_TRUE(a_->Start());
    ASSERT_TRUE(b_->Start());
  }

  // Base URLs end in "/", so a path given without a leading slash, such as "api/x", reaches the
  // server as "/api/x".
  std::string HostA() const { return a_->Url("/"); }
  std::string HostB() const { return b_->Url("/"); }

  static inline ScopedTempDir* temp_ = nullptr;
  static inline TestCertificateAuthority* ca_ = nullptr;
  AnswerLoop loop_;
  std::unique_ptr<TestTlsServer> a_;
  std::unique_ptr<TestTlsServer> b_;
};

TEST_F(EasyHttpRequestTest, FailsOverToTheNextHostUntilOneAnswers200) {
  Answer(*a_, 503, "{\"error_msg\":\"A is down\"}");
  Answer(*b_, 200, "{\"memory_percent\":42}");
  StartServers();

  auto request = EasyHttpRequest::Create("api/pw_supplier/v1/server/memory", EasyHttpRequest::kGet);
  request->SetHosts({HostA(), HostB()});
  bool ok = false;
  std::string body;
  request->DoRequestAsync([&](bool answer_ok, const std::string& answer_body) {
    ok = answer_ok;
    body = answer_body;
    loop_.Done();
  });
  // Blocks until the callback has called Done once, or fails the test at the loop's time limit.
  loop_.Run(1);

  EXPECT_TRUE(ok);
  // B's body alone: nothing of A's answer is left in it.
  EXPECT_EQ(body, "{\"memory_percent\":42}");
  // Each server is asked exactly once: A's 503 moves the request on to B, and B's 200 ends the
  // fail-over.
  EXPECT_EQ(a_->RequestsTo("/api/pw_supplier/v1/server/memory").size(), 1u);
  EXPECT_EQ(b_->RequestsTo("/api/pw_supplier/v1/server/memory").size(), 1u);
}

TEST_F(EasyHttpRequestTest, OnlyA200IsSuccessEveryOtherStatusMovesToTheNextHost) {
  // A answers the status its path names; B answers 200.
  auto status_handler = [](const httplib::Request& request, httplib::Response& response) {
    // This is the path pattern's capture group, so "/status/404" answers 404.
    response.status = std::stoi(request.matches[1]);
    if (response.status != 204)  // a 204 carries no body
      response.set_content("A " + std::string(request.matches[1]), "application/json");
  };
  a_->Get("/status/([0-9]+)", status_handler);
  a_->Post("/status/([0-9]+)", status_handler);
  Answer(*b_, 200, "B");
  StartServers();

  struct Case {
    int status;
    bool answered_by_a;
  };
  // 201 and 204 are 2xx answers too, yet only 200 keeps A's answer; every other status falls
  // through to B.
  const Case cases[] = {{200, true},  {201, false}, {204, false},
                        {301, false}, {404, false}, {500, false}};
  struct Result {
    bool ok = false;
    std::string body;
  };
  // The vector is sized before any request starts. Each callback writes its own slot by index, so
  // the order in which answers arrive does not matter.
  std::vector<Result> results(std::size(cases));
  // All six requests are in flight before the loop runs. Odd indexes (201, 301, 500) go out as
  // POST and even ones as GET.
  for (size_t i = 0; i < std::size(cases); ++i) {
    // GETs and POSTs alike.
    auto request = EasyHttpRequest::Create("status/" + std::to_string(cases[i].status),
                                           i % 2 ? EasyHttpRequest::kPost : EasyHttpRequest::kGet);
    request->SetHosts({HostA(), HostB()});
    request->DoRequestAsync([&, i](bool ok, const std::string& body) {
      results[i] = {ok, body};
      loop_.Done();
    });
  }
  loop_.Run(static_cast<int>(std::size(cases)));

  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string path = "/status/" + std::to_string(cases[i].status);
    SCOPED_TRACE(path);
    EXPECT_TRUE(results[i].ok);
    EXPECT_EQ(results[i].body, cases[i].answered_by_a ? "A 200" : "B");
    // A sees each path once; B sees it only when A's status was not 200.
    EXPECT_EQ(a_->RequestsTo(path).size(), 1u);
    EXPECT_EQ(b_->RequestsTo(path).size(), cases[i].answered_by_a ? 0u : 1u);
  }
}

TEST_F(EasyHttpRequestTest, WithoutA200AnswerGivesFalseAndTheLastAttemptsBody) {
  Answer(*a_, 503, "first");
  Answer(*b_, 500, "second");
  StartServers();
  // This loopback port has no server on it, so the attempt fails before any HTTP answer and the
  // transfer error becomes the body.
  const std::string refused =
      "https://localhost:" + std::to_string(test_support::FreeLoopbackPort()) + "/";

  struct Case {
    const char* name;
    std::vector<std::string> hosts;
    int method;
    std::string expected_prefix;  // of the body
    bool whole_body;              // the body is exactly the prefix
  };
  // No case ends with a 200. A's 503 then B's 500 leaves B's body. B's 500 then the refused host
  // leaves the transfer error. An empty host list and method 2 both end with an empty body.
  const std::vector<Case> cases = {
      {"A then B", {HostA(), HostB()}, EasyHttpRequest::kPost, "second", true},
      {"B then nobody", {HostB(), refused}, EasyHttpRequest::kDelete, kFailurePrefix, false},
      {"no hosts", {}, EasyHttpRequest::kGet, "", true},
      {"unknown method", {HostA()}, 2, "", true},
  };
  struct Result {
    bool called = false;
    // ok starts true and called starts false, so the checks below prove that the callback ran and
    // reported failure itself.
    bool ok = true;
    std::string body;
  };
  std::vector<Result> results(cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    auto request = EasyHttpRequest::Create("api/x", cases[i].method);
    request->SetHosts(cases[i].hosts);
    request->DoRequestAsync([&, i](bool ok, const std::string& body) {
      results[i] = {true, ok, body};
      loop_.Done();
    });
  }
  // Four Dones are awaited, so even the cases that send nothing must still answer through the
  // loop; a missing callback would hold the loop until its time limit.
  loop_.Run(static_cast<int>(cases.size()));

  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_TRUE(results[i].called);
    EXPECT_FALSE(results[i].ok);
    if (cases[i].whole_body)
      EXPECT_EQ(results[i].body, cases[i].expected_prefix);
    else
      EXPECT_EQ(results[i].body.rfind(cases[i].expected_prefix, 0), 0u) << results[i].body;
  }
  // The unknown method sent nothing; B was asked once by each of the first two requests.
  EXPECT_EQ(a_->requests().size(), 1u);
  EXPECT_EQ(b_->requests().size(), 2u);
}

// No server is contacted: HeaderBlock and ParamString are computed from the request as built.
TEST_F(EasyHttpRequestTest, HeaderBlockAndParameterStringAreSortedAndLeaveOutEmptyValues) {
  auto request = EasyHttpRequest::Create("api/x", EasyHttpRequest::kPost);
  request->AddHeader("Token", "first");
  request->AddHeader("Token", "second");  // the later value wins
  request->AddHeader("Product-Line", "NR");
  request->AddHeader("Client-Language", "en");
  request->AddHeader("X-Empty", "");                      // not set at all
  request->AddHeader("X-Smuggled", "1\r\nToken:forged");  // refused
  request->AddHeader("X-Zero", std::string("a\0b", 3));   // refused
  // Parameters follow the same rules as headers: the last value set for a name is kept (a ends as
  // 3), and an empty value is left out (c).
  request->SetParam("b", "2");
  request->SetParam("a", "1");
  request->SetParam("c", "");
  request->SetParam("a", "3");

  // Lines are sorted by name, written name:value with no blank, and joined by CRLF with none after
  // the last; the empty and refused headers are absent.
  EXPECT_EQ(request->HeaderBlock(), "Client-Language:en\r\nProduct-Line:NR\r\nToken:second");
  EXPECT_EQ(request->ParamString(), "a=3&b=2");
  EXPECT_EQ(EasyHttpRequest::Create("p", EasyHttpRequest::kGet)->HeaderBlock(), "");
}

TEST_F(EasyHttpRequestTest, TypedAnswersAreParsedOnlyAfterA200) {
  // [] and 87 come from A on two paths; B fails with a body that would parse.
  a_->Get("/api/list", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("[]", "application/json");
  });
  a_->Get("/api/memory", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("{\"memory_percent\":87}", "application/json");
  });
  // B's body would parse to 5, so the 0 checked below shows that a failed transfer's body is never
  // parsed.
  Answer(*b_, 503, "{\"memory_percent\":5}");
  StartServers();
  // Only LOG_ERROR lines are collected. The sink is set before any request starts, so the parse
  // error for api/list cannot be missed.
  std::vector<std::string> errors;
  logging::SetLogSinkForTesting([&errors](logging::LogSeverity severity, const std::string& line) {
    if (severity == logging::LOG_ERROR)
      errors.push_back(line);
  });

  struct Result {
    bool ok = false;
    std::shared_ptr<MemoryResponse> record;
  };
  Result list, memory, failed;
  // The request pointer goes out of scope when start returns; the dropped-request test below shows
  // such requests still complete.
  auto start = [this](const std::string& host, const std::string& path, Result* result) {
    auto request = EasyHttpRequest::Create(path, EasyHttpRequest::kGet);
    request->SetHosts({host});
    request->DoJsonRequestAsync<MemoryResponse>(
        [this, result](bool ok, std::shared_ptr<MemoryResponse> record) {
          *result = {ok, std::move(record)};
          loop_.Done();
        });
  };
  start(HostA(), "api/list", &list);
  start(HostA(), "api/memory", &memory);
  start(HostB(), "api/memory", &failed);
  loop_.Run(3);
  // The sink holds errors by reference, so it is removed before the test's locals go away.
  logging::SetLogSinkForTesting(nullptr);

  // `[]` is no object: logged, yet the transfer counts, with a fresh record.
  EXPECT_TRUE(list.ok);
  ASSERT_TRUE(list.record);
  EXPECT_EQ(list.record->memory_percent, 0);
  // Exactly one error is logged: B's 503 logs none because its body is never parsed.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(
                "DoJsonRequestAsync: api/list Parse json failed, error: Root is not a Dictionary."),
            std::string::npos)
      << errors[0];

  EXPECT_TRUE(memory.ok);
  ASSERT_TRUE(memory.record);
  EXPECT_EQ(memory.record->memory_percent, 87);

  // A failed transfer's body is not parsed.
  EXPECT_FALSE(failed.ok);
  // Even on failure the callback gets a record, left with its default fields.
  ASSERT_TRUE(failed.record);
  EXPECT_EQ(failed.record->memory_percent, 0);
}

TEST_F(EasyHttpRequestTest, ADroppedRequestStillCompletesOnTheCallingThreadAndIsThenReleased) {
  Answer(*a_, 200, "done");
  StartServers();

  // The weak_ptr watches the request's lifetime without keeping it alive.
  std::weak_ptr<EasyHttpRequest> watch;
  bool ok = false;
  std::string body;
  std::thread::id answered_on;
  bool alive_in_callback = false;
  {
    auto request = EasyHttpRequest::Create("api/x", EasyHttpRequest::kGet);
    request->SetHosts({HostA()});
    watch = request;
    ASSERT_TRUE(request->DoRequestAsync([&](bool answer_ok, const std::string& answer_body) {
      ok = answer_ok;
      body = answer_body;
      answered_on = std::this_thread::get_id();
      // The request is still alive here after the builder's pointer is gone, so something else
      // holds it until its callback has run.
      alive_in_callback = !watch.expired();
      loop_.Done();
    }));
  }  // the builder drops its pointer at once
  loop_.Run(1);

  EXPECT_TRUE(ok);
  EXPECT_EQ(body, "done");
  // The callback runs on the thread that started the request, here the test thread running loop_.
  EXPECT_EQ(answered_on, std::this_thread::get_id());
  EXPECT_TRUE(alive_in_callback);
  // Once the callback returns, the last reference is dropped and the request is freed.
  EXPECT_TRUE(watch.expired());
}

TEST_F(EasyHttpRequestTest, RunsOnANamedThreadWhenTargeted) {
  Answer(*a_, 200, "from IO");
  StartServers();
  VantorThreadImpl io(VantorThread::IO);
  ASSERT_TRUE(io.Start());

  std::string body;
  auto request = EasyHttpRequest::Create("api/x", EasyHttpRequest::kGet);
  request->SetHosts({HostA()});
  // The transfer is handed to the IO thread, while the callback still counts Done on loop_.
  request->SetTargetThread(VantorThread::IO);
  request->DoRequestAsync([&](bool, const std::string& answer_body) {
    body = answer_body;
    loop_.Done();
  });
  loop_.Run(1);
  EXPECT_EQ(body, "from IO");
}

TEST_F(EasyHttpRequestTest, AThreadWithoutAMessageLoopCannotStartARequest) {
  auto request = EasyHttpRequest::Create("api/x", EasyHttpRequest::kGet);
  request->SetHosts({"https://localhost:1/"});
  // started begins as true, so a false afterwards proves that DoRequestAsync itself reported
  // nothing was started.
  std::atomic<bool> started{true};
  std::thread([&] {
    // A bare std::thread has no message loop. This callback must never run, and join makes the
    // write to started visible before the check.
    started = request->DoRequestAsync([](bool, const std::string&) { ADD_FAILURE(); });
  }).join();
  EXPECT_FALSE(started);
}

// The wire form, read from the stand-in service's record of the raw request head and body.
class EasyHttpRequestWireTest : public ::testing::Test {
 protected:
  // Proxy variables are cleared first so the loopback service is reached directly; Start fails the
  // test if the service or its CA cannot be set up.
  void SetUp() override {
    test_support::ClearProxyEnvironment();
    ASSERT_TRUE(sandbox_.Start());
  }

  // Starts a request to the service with the demo token.
  void Start(const std::string& path, int method,
             const std::vector<std::pair<std::string, std::string>>& params) {
    auto request = EasyHttpRequest::Create(path, method);
    request->SetHosts({sandbox_.base_address()});
    request->AddHeader("Token", sandbox_.token());
    for (const auto& [name, value] : params)
      request->SetParam(name, value);
    // Only the recorded request matters here, so the callback just counts the answer.
    request->DoRequestAsync([this](bool, const std::string&) { loop_.Done(); });
  }

  // The recorded request whose target begins with `path`.
  sandbox::RecordedRequest To(const std::string& method, const std::string& path) const {
    // The first match wins. The target is compared as a prefix, so "/api/get/params" also finds
    // "/api/get/params?a=1&b=2".
    for (const auto& request : sandbox_.requests()) {
      if (request.method == method && request.target.rfind(path, 0) == 0)
        return request;
    }
    // An empty record is returned after the failure, so the caller's comparison fails as well.
    ADD_FAILURE() << "no " << method << " " << path;
    return {};
  }

  AnswerLoop loop_;
  Sandbox sandbox_;
};

TEST_F(EasyHttpRequestWireTest, ParametersGoSortedIntoTheQueryOrTheFormBody) {
  const std::vector<std::pair<std::string, std::string>> params = {
      {"b", "2"}, {"a", "1"}, {"empty", ""}};
  Start("api/get/bare", EasyHttpRequest::kGet, {});
  Start("api/get/params", EasyHttpRequest::kGet, params);
  Start("api/post/bare", EasyHttpRequest::kPost, {});
  Start("api/post/params", EasyHttpRequest::kPost, params);
  Start("api/delete/params", EasyHttpRequest::kDelete, params);
  loop_.Run(5);

  EXPECT_EQ(To("GET", "/api/get/bare").target, "/api/get/bare");
  // GET parameters go into the query, sorted by name, with the empty one left out.
  EXPECT_EQ(To("GET", "/api/get/params").target, "/api/get/params?a=1&b=2");
  EXPECT_EQ(To("POST", "/api/post/bare").body, "");
  // POST keeps its target bare and sends the same sorted string as a form body; DELETE does the
  // same.
  EXPECT_EQ(To("POST", "/api/post/params").target, "/api/post/params");
  EXPECT_EQ(To("POST", "/api/post/params").body, "a=1&b=2");
  EXPECT_EQ(To("DELETE", "/api/delete/params").body, "a=1&b=2");
}

TEST_F(EasyHttpRequestWireTest, HeadersGoOutSortedByNameWithoutABlankAfterTheColon) {
  auto request = EasyHttpRequest::Create("api/pw_supplier/v1/token/verify", EasyHttpRequest::kGet);
  request->SetHosts({sandbox_.base_address()});
  request->AddHeader("Token", sandbox_.token());
  request->AddHeader("Product-Line", "NR");
  request->AddHeader("Client-Language", "en");
  bool ok = false;
  request->DoRequestAsync([&](bool answer_ok, const std::string&) {
    ok = answer_ok;
    loop_.Done();
  });
  loop_.Run(1);

  EXPECT_TRUE(ok);  // the service took the token
  // Exactly one request must have been recorded for the "verify" endpoint.
  sandbox::RecordedRequest sent = sandbox_.Only("verify");
  // The three lines must be adjacent and in this order in the raw head; the token is recorded as
  // its fingerprint, not in plain text.
  EXPECT_EQ(request_test::LinesFrom(sent, "Client-Language:en", 3),
            (std::vector<std::string>{
                "Client-Language:en", "Product-Line:NR",
                "Token:" + sandbox::RequestRecord::TokenFingerprint(sandbox_.token())}));
  EXPECT_FALSE(request_test::HasHeaderLine(sent, "Client-Build-Version"));
}

}  // namespace
