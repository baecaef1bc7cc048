#include "http/httptransfer.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/scopedtempdir.h"
#include "support/testcertificateauthority.h"
#include "support/testtlsserver.h"
#include "support/testutil.h"
#include "support/tinyproxyprocess.h"

namespace {

using test_support::RecordedRequest;
using test_support::ScopedTempDir;
using test_support::TestCertificateAuthority;
using test_support::TestTlsServer;

constexpr char kFailurePrefix[] = "curl_easy_perform() failed:";
constexpr char kNotFoundBody[] = "{\"error_code\":404,\"error_msg\":\"no such server\"}";
constexpr char kGzipText[] =
    "{\"memory_percent\":42,\"note\":\"decoded from gzip, decoded from gzip\"}";
constexpr char kFormBody[] = "config=%5BA%5D&saved_game_pwd=b%20c";
constexpr size_t kMaxAnswer = 16 << 20;

std::string FailureBody(int code) {
  return std::string(kFailurePrefix) + curl_easy_strerror(static_cast<CURLcode>(code)) + "\n";
}

enum class Call { kGet, kPost, kDelete, kUpload };
constexpr Call kAllCalls[] = {Call::kGet, Call::kPost, Call::kDelete, Call::kUpload};

const char* CallName(Call call) {
  switch (call) {
    case Call::kGet:
      return "HttpGet";
    case Call::kPost:
      return "HttpPost";
    case Call::kDelete:
      return "HttpDelete";
    case Call::kUpload:
      return "HttpUploadFile";
  }
  return "?";
}

// Restores a process-wide transfer setting when a test ends, also when it fails half-way.
class ScopedSetting {
 public:
  explicit ScopedSetting(std::function<void()> restore) : restore_(std::move(restore)) {}
  ~ScopedSetting() { restore_(); }

 private:
  std::function<void()> restore_;
};

class HttpTransferTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test_support::ClearProxyEnvironment();
    temp_ = std::make_unique<ScopedTempDir>();
    if (!temp_->IsValid())
      return;
    ca_ = TestCertificateAuthority::Create(temp_->path(), "quillor-test-root");
    environment_ca_ = TestCertificateAuthority::Create(temp_->path(), "environment-root");
    if (!ca_ || !environment_ca_)
      return;
    std::string error;
    if (!AddExtraRootCertificatesFile(ca_->certificate_file(), &error))
      return;
    // Named in the variable that start-up reads in the test environment only, before the first
    // transfer: the transfer layer itself must not trust it.
    setenv("QUILLOR_EXTRA_CA", environment_ca_->certificate_file().c_str(), 1);
    auto certificate = ca_->IssueServerCertificate("server");
    if (!certificate)
      return;
    server_ = std::make_unique<TestTlsServer>(*certificate);
    AddRoutes(*server_);
    if (!server_->Start())
      server_.reset();

    // Over 1 MiB, where libcurl would otherwise ask for "100-continue".
    upload_contents_.clear();
    for (int i = 0; upload_contents_.size() < 1100 * 1024; ++i)
      upload_contents_ += "PK\x03\x04 save block " + std::to_string(i) + "\n";
    upload_file_ = (temp_->path() / "PalSavedInfo.zip").string();
    if (!test_support::WriteFile(upload_file_, upload_contents_))
      upload_file_.clear();
  }

  static void TearDownTestSuite() {
    ReleaseHungHandlers();
    server_.reset();
    unsetenv("QUILLOR_EXTRA_CA");
    environment_ca_.reset();
    ca_.reset();
    temp_.reset();
  }

  void SetUp() override {
    ASSERT_TRUE(server_) << "test server could not be set up";
    ASSERT_FALSE(upload_file_.empty());
    server_->ClearRequests();
  }

  static void AddRoutes(TestTlsServer& server) {
    server.server().set_expect_100_continue_handler(
        [](const httplib::Request&, httplib::Response&) {
          ++expect_requests_;
          return 100;
        });
    auto all_methods = [&server](const std::string& pattern, TestTlsServer::Handler handler) {
      server.Get(pattern, handler);
      server.Post(pattern, handler);
      server.Delete(pattern, handler);
    };
    all_methods("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content(kNotFoundBody, "application/json");
    });
    all_methods("/empty", [](const httplib::Request&, httplib::Response& res) {
      res.status = 200;
      res.set_content("", "application/json");
    });
    all_methods("/echo", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("ok", "text/plain");
    });
    all_methods("/gzip", [](const httplib::Request&, httplib::Response& res) {
      // A content type that cpp-httplib never compresses by itself.
      res.set_header("Content-Encoding", "gzip");
      res.set_content(test_support::GzipCompress(kGzipText), "application/octet-stream");
    });
    all_methods("/redirect", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/target", 302);
      res.set_content("moved", "text/plain");
    });
    all_methods(
        "/redirect-to-plain-http", [&server](const httplib::Request&, httplib::Response& res) {
          res.set_redirect("http://127.0.0.1:" + std::to_string(server.port()) + "/target", 302);
        });
    all_methods("/redirect-307", [](const httplib::Request&, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(redirect_lock_);
      res.set_redirect(redirect_target_, 307);
    });
    all_methods(R"(/large/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "application/octet-stream");
    });
    all_methods("/gzip-bomb", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Encoding", "gzip");
      res.set_content(test_support::GzipCompress(std::string(kMaxAnswer + 1, '\0')),
                      "application/octet-stream");
    });
    all_methods("/target", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("arrived", "text/plain");
    });
    all_methods("/upload", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{\"success\":1}", "application/json");
    });
    all_methods("/hang", [](const httplib::Request&, httplib::Response& res) {
      std::unique_lock<std::mutex> lock(hang_lock_);
      hang_cv_.wait_for(lock, std::chrono::seconds(30), [] { return hang_released_; });
      res.set_content("too late", "text/plain");
    });
  }

  static void ReleaseHungHandlers() {
    std::lock_guard<std::mutex> lock(hang_lock_);
    hang_released_ = true;
    hang_cv_.notify_all();
  }

  static int Perform(Call call, const std::string& url, const std::string& headers,
                     std::string* body) {
    switch (call) {
      case Call::kGet:
        return HttpGet(url, headers, body);
      case Call::kPost:
        return HttpPost(url, headers, kFormBody, body);
      case Call::kDelete:
        return HttpDelete(url, headers, kFormBody, body);
      case Call::kUpload:
        return HttpUploadFile(url, headers, upload_file_, body);
    }
    return -1;
  }

  static RecordedRequest OnlyRequestTo(const std::string& path) {
    std::vector<RecordedRequest> requests = server_->RequestsTo(path);
    EXPECT_EQ(1u, requests.size()) << path;
    return requests.empty() ? RecordedRequest{} : requests.back();
  }

  static inline std::unique_ptr<ScopedTempDir> temp_;
  static inline std::unique_ptr<TestCertificateAuthority> ca_;
  static inline std::unique_ptr<TestCertificateAuthority> environment_ca_;
  static inline std::unique_ptr<TestTlsServer> server_;
  static inline std::string upload_file_;
  static inline std::string upload_contents_;
  static inline std::mutex hang_lock_;
  static inline std::condition_variable hang_cv_;
  static inline bool hang_released_ = false;
  static inline std::atomic<int> expect_requests_{0};
  static inline std::mutex redirect_lock_;
  static inline std::string redirect_target_;
};

TEST_F(HttpTransferTest, StatusAndBodyComeBackUnchanged) {
  for (Call call : kAllCalls) {
    SCOPED_TRACE(CallName(call));
    std::string body = "left over from before";
    EXPECT_EQ(404, Perform(call, server_->Url("/missing"), "", &body));
    EXPECT_EQ(kNotFoundBody, body);

    body = "left over from before";
    EXPECT_EQ(200, Perform(call, server_->Url("/empty"), "", &body));
    EXPECT_EQ("", body);
  }
}

TEST_F(HttpTransferTest, GzipIsAcceptedAndDecodedOnlyForGetAndUpload) {
  for (Call call : kAllCalls) {
    SCOPED_TRACE(CallName(call));
    server_->ClearRequests();
    std::string body;
    EXPECT_EQ(200, Perform(call, server_->Url("/gzip"), "", &body));
    const RecordedRequest request = OnlyRequestTo("/gzip");
    if (call == Call::kGet || call == Call::kUpload) {
      EXPECT_EQ("gzip", request.Header("Accept-Encoding"));
      EXPECT_EQ(kGzipText, body);
    } else {
      EXPECT_FALSE(request.HasHeader("Accept-Encoding"));
    }
  }
}

TEST_F(HttpTransferTest, HeaderBlockLinesGoOutAsSeparateHeaders) {
  const std::string block = "Client-Language:en\r\nProduct-Line:NR\r\nToken:tok-123 456";
  for (Call call : kAllCalls) {
    SCOPED_TRACE(CallName(call));
    server_->ClearRequests();
    std::string body;
    ASSERT_EQ(200, Perform(call, server_->Url("/echo"), block, &body));
    const RecordedRequest request = OnlyRequestTo("/echo");
    EXPECT_EQ(1u, request.HeaderCount("Client-Language"));
    EXPECT_EQ("en", request.Header("Client-Language"));
    EXPECT_EQ(1u, request.HeaderCount("Product-Line"));
    EXPECT_EQ("NR", request.Header("Product-Line"));
    EXPECT_EQ(1u, request.HeaderCount("Token"));
    EXPECT_EQ("tok-123 456", request.Header("Token"));
    // Neither the empty build version nor the empty user agent goes out.
    EXPECT_FALSE(request.HasHeader("Client-Build-Version"));
    EXPECT_FALSE(request.HasHeader("User-Agent"));
    EXPECT_FALSE(request.HasHeader("Expect"));
    if (call == Call::kPost || call == Call::kDelete) {
      EXPECT_EQ("application/x-www-form-urlencoded", request.Header("Content-Type"));
      EXPECT_EQ(kFormBody, request.body);
    }
  }

  // A DELETE body over 1 MiB, where libcurl would otherwise ask for "100-continue", goes out
  // without. (cpp-httplib refuses a form body that large before any handler runs, so the answer
  // is its own error status; what matters is that the server never saw the question.)
  expect_requests_ = 0;
  const std::string big_body = "config=" + std::string(1100 * 1024, 'x');
  std::string body;
  EXPECT_GE(HttpDelete(server_->Url("/echo"), block, big_body, &body), 200);
  EXPECT_EQ(0, expect_requests_.load());

  // A build version, once set, is sent on every transfer.
  SetHttpClientBuildVersion("1.0.7");
  ScopedSetting restore([] { SetHttpClientBuildVersion(""); });
  server_->ClearRequests();
  ASSERT_EQ(200, HttpGet(server_->Url("/echo"), block, &body));
  EXPECT_EQ("1.0.7", OnlyRequestTo("/echo").Header("Client-Build-Version"));
}

TEST_F(HttpTransferTest, OnlyTheUploadFollowsRedirects) {
  for (Call call : kAllCalls) {
    SCOPED_TRACE(CallName(call));
    server_->ClearRequests();
    std::string body;
    const int result = Perform(call, server_->Url("/redirect"), "", &body);
    if (call == Call::kUpload) {
      EXPECT_EQ(200, result);
      EXPECT_EQ("arrived", body);
      EXPECT_EQ(1u, server_->RequestsTo("/target").size());
    } else {
      EXPECT_EQ(302, result);
      EXPECT_EQ("moved", body);
      EXPECT_TRUE(server_->RequestsTo("/target").empty());
    }
  }

  // The upload never follows a redirect out of TLS, where its headers would travel in the clear.
  server_->ClearRequests();
  std::string body;
  EXPECT_EQ(CURLE_UNSUPPORTED_PROTOCOL, HttpUploadFile(server_->Url("/redirect-to-plain-http"),
                                                       "Token:secret", upload_file_, &body));
  EXPECT_EQ(FailureBody(CURLE_UNSUPPORTED_PROTOCOL), body);
}

TEST_F(HttpTransferTest, TheUploadFollowsRedirectsOnlyWithinItsOrigin) {
  // Servers with valid certificates on another host (the loopback alias 127.0.0.2) and on another
  // port of this host: a redirect there must deliver neither the token nor the file.
  auto other_host_certificate = ca_->IssueServerCertificate("other-host", {}, {"127.0.0.2"});
  auto other_port_certificate = ca_->IssueServerCertificate("other-port");
  ASSERT_TRUE(other_host_certificate && other_port_certificate);
  TestTlsServer other_host(*other_host_certificate);
  TestTlsServer other_port(*other_port_certificate);
  for (TestTlsServer* server : {&other_host, &other_port}) {
    server->Post("/upload", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{\"success\":1}", "application/json");
    });
  }
  ASSERT_TRUE(other_host.Start("127.0.0.2"));
  ASSERT_TRUE(other_port.Start());

  struct Case {
    const char* what;
    std::string target;
    TestTlsServer* target_server;
  } refused[] = {
      {"another host", other_host.Url("/upload", false), &other_host},
      {"another port", other_port.Url("/upload"), &other_port},
      {"the same server under another host name", server_->Url("/upload", false), server_.get()},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    {
      std::lock_guard<std::mutex> lock(redirect_lock_);
      redirect_target_ = c.target;
    }
    server_->ClearRequests();
    std::string body;
    EXPECT_EQ(CURLE_ABORTED_BY_CALLBACK,
              HttpUploadFile(server_->Url("/redirect-307"), "Token:secret", upload_file_, &body));
    EXPECT_EQ(FailureBody(CURLE_ABORTED_BY_CALLBACK), body);
    EXPECT_TRUE(c.target_server->RequestsTo("/upload").empty());
  }

  // Within the origin the upload goes on, token and file included.
  {
    std::lock_guard<std::mutex> lock(redirect_lock_);
    redirect_target_ = server_->Url("/upload");
  }
  server_->ClearRequests();
  std::string body;
  ASSERT_EQ(200,
            HttpUploadFile(server_->Url("/redirect-307"), "Token:secret", upload_file_, &body));
  const RecordedRequest request = OnlyRequestTo("/upload");
  EXPECT_EQ("secret", request.Header("Token"));
  ASSERT_EQ(1u, request.files.count("file"));
  EXPECT_TRUE(request.files.find("file")->second.content == upload_contents_);
}

TEST_F(HttpTransferTest, AnswersLargerThan16MiBFail) {
  std::string body;
  ASSERT_EQ(200, HttpGet(server_->Url("/large/" + std::to_string(kMaxAnswer)), "", &body));
  EXPECT_EQ(kMaxAnswer, body.size());

  const std::string too_large = "/large/" + std::to_string(kMaxAnswer + 1);
  for (Call call : kAllCalls) {
    SCOPED_TRACE(CallName(call));
    EXPECT_EQ(CURLE_WRITE_ERROR, Perform(call, server_->Url(too_large), "", &body));
    EXPECT_EQ(FailureBody(CURLE_WRITE_ERROR), body);
  }
  // The limit holds for the decoded body: a small gzip answer that unpacks past it fails too.
  for (Call call : {Call::kGet, Call::kUpload}) {
    SCOPED_TRACE(CallName(call));
    EXPECT_EQ(CURLE_WRITE_ERROR, Perform(call, server_->Url("/gzip-bomb"), "", &body));
    EXPECT_EQ(FailureBody(CURLE_WRITE_ERROR), body);
  }
}

TEST_F(HttpTransferTest, EachTransferTimesOutAtItsOwnLimits) {
  // Every limit shrunk by the same factor; each case then takes its own transfer's limit, so a
  // limit swapped for another transfer's shows as a time outside its band.
  // Large enough that a busy machine's delays stay inside each band, and that the three TLS
  // handshakes with the test server, made at once under AddressSanitizer on a busy machine, end
  // inside the scaled connect time (at 0.16, 1.3 s, they once did not).
  constexpr double kScale = 0.5;
  SetHttpTimeoutScaleForTesting(kScale);
  ScopedSetting restore([] {
    SetHttpTimeoutScaleForTesting(1.0);
    ReleaseHungHandlers();
  });
  test_support::SilentListener silent;
  ASSERT_GT(silent.port(), 0);
  const std::string silent_url = "https://127.0.0.1:" + std::to_string(silent.port()) + "/";

  struct Case {
    const char* what;
    Call call;
    std::string url;
    double limit_seconds;  // the real limit that ends this case
  };
  const Case cases[] = {
      // Connect limits: the TLS handshake is never answered.
      {"GET connect 8 s", Call::kGet, silent_url, 8},
      {"POST connect 8 s", Call::kPost, silent_url, 8},
      {"DELETE connect 120 s, ended by its total 60 s", Call::kDelete, silent_url, 60},
      {"upload connect 10 s", Call::kUpload, silent_url, 10},
      // Total limits: the request is sent and never answered.
      {"GET total 15 s", Call::kGet, server_->Url("/hang"), 15},
      {"POST total 60 s", Call::kPost, server_->Url("/hang"), 60},
      {"DELETE total 60 s", Call::kDelete, server_->Url("/hang"), 60},
  };
  struct Outcome {
    int result = -1;
    std::string body;
    double seconds = 0;
  };
  std::vector<Outcome> outcomes(std::size(cases));
  // All at once, so that the test takes about as long as the longest limit.
  std::vector<std::thread> threads;
  for (size_t i = 0; i < std::size(cases); ++i) {
    threads.emplace_back([&, i] {
      auto start = std::chrono::steady_clock::now();
      outcomes[i].result = Perform(cases[i].call, cases[i].url, "", &outcomes[i].body);
      outcomes[i].seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
  }
  for (std::thread& thread : threads)
    thread.join();

  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(CURLE_OPERATION_TIMEDOUT, outcomes[i].result);
    EXPECT_EQ(FailureBody(CURLE_OPERATION_TIMEDOUT), outcomes[i].body);
    // Never early; late only by what a loaded machine adds. Any other limit of the table lies
    // outside the band, except that 8 s and 10 s are too close to tell apart.
    const double limit = cases[i].limit_seconds * kScale;
    EXPECT_GE(outcomes[i].seconds, limit * 0.95);
    EXPECT_LE(outcomes[i].seconds, limit * 1.15 + 0.5);
  }
  // The three requests did reach the server: the total time-out ended them, not the connect one.
  EXPECT_EQ(3u, server_->RequestsTo("/hang").size());
}

TEST_F(HttpTransferTest, AnUploadEndsWhenTheServerStopsTakingItNotAtATotalLimit) {
  // Scaled down, the stall time is 9.6 s (as was the 60 s that once limited the whole upload), and
  // the wait for the answer after the last byte 48 s. Large enough that a busy machine's TLS
  // handshakes stay inside the scaled connect time.
  constexpr double kScale = 0.16;
  constexpr double kStallSeconds = 60 * kScale;
  constexpr double kAnswerWaitSeconds = 300 * kScale;
  SetHttpTimeoutScaleForTesting(kScale);
  ScopedSetting restore([] { SetHttpTimeoutScaleForTesting(1.0); });

  struct Case {
    const char* path;
    size_t file_size;
    double read_bytes_per_second;  // 0: reads the whole request at once
    size_t stop_reading_at;        // 0: reads all of it
    double answer_after_seconds;   // once all is read; -1: never answers
    int result;
    double min_seconds;
    double max_seconds;
    std::atomic<size_t> received{0};
  };
  Case cases[] = {
      // Steady, fast, and longer than the stall time: 12 s.
      {"/fast", 24 << 20, 2 << 20, 0, 0, 200, kStallSeconds, 1e9},
      // 32 KiB a second for 20 s: the whole body waits in the send queue at once, and libcurl's
      // own low-speed limit would end it after its speed sample's 5 s and the stall time.
      {"/trickle", 640 << 10, 32 << 10, 0, 0, 200, kStallSeconds + 5, 1e9},
      // Everything read at once; the answer comes after one and a half stall times.
      {"/late", 2, 0, 0, 1.5 * kStallSeconds, 200, 1.5 * kStallSeconds, 1e9},
      // Reads a little and then no more: the stall time ends it, not the wait for the answer.
      {"/stops", 1 << 20, 0, 64 << 10, -1, CURLE_OPERATION_TIMEDOUT, kStallSeconds * 0.95,
       kAnswerWaitSeconds * 0.95},
  };
  std::atomic<bool> released{false};
  auto wait_for_release = [&released] {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!released && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };

  // A real TLS server whose small receive buffer leaves what it has not read in the client's send
  // queue, which on loopback grows to megabytes: the client hands the body over long before the
  // server has taken it, as on a slow uplink.
  auto certificate = ca_->IssueServerCertificate("slow-reader");
  ASSERT_TRUE(certificate);
  TestTlsServer slow(*certificate);
  slow.server().set_socket_options([](int socket) {
    int size = 16 * 1024;
    setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
  });
  // Before the server stops, so that no handler waits any longer.
  ScopedSetting release([&released] { released = true; });
  for (Case& c : cases) {
    slow.server().Post(c.path, [&c, &wait_for_release](const httplib::Request&,
                                                       httplib::Response& res,
                                                       const httplib::ContentReader& reader) {
      const auto start = std::chrono::steady_clock::now();
      reader([](const httplib::MultipartFormData&) { return true; },
             [&](const char*, size_t length) {
               c.received += length;
               if (c.read_bytes_per_second > 0) {
                 std::this_thread::sleep_until(
                     start + std::chrono::duration<double>(c.received / c.read_bytes_per_second));
               }
               if (c.stop_reading_at > 0 && c.received >= c.stop_reading_at) {
                 wait_for_release();
                 return false;
               }
               return true;
             });
      if (c.answer_after_seconds < 0)
        wait_for_release();
      else
        std::this_thread::sleep_for(std::chrono::duration<double>(c.answer_after_seconds));
      res.set_content("{\"success\":1}", "application/json");
    });
  }
  ASSERT_TRUE(slow.Start());

  struct Outcome {
    int result = -1;
    std::string body;
    double seconds = 0;
  };
  std::vector<Outcome> outcomes(std::size(cases));
  std::vector<std::string> files;
  for (const Case& c : cases) {
    files.push_back((temp_->path() / (std::string(c.path + 1) + "-save.zip")).string());
    ASSERT_TRUE(test_support::WriteFile(files.back(), std::string(c.file_size, 'S')));
  }
  // All at once, so that the test takes about as long as the longest case.
  std::vector<std::thread> threads;
  for (size_t i = 0; i < std::size(cases); ++i) {
    threads.emplace_back([&, i] {
      const auto start = std::chrono::steady_clock::now();
      outcomes[i].result =
          HttpUploadFile(slow.Url(cases[i].path), "Token:tok", files[i], &outcomes[i].body);
      outcomes[i].seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
  }
  for (std::thread& thread : threads)
    thread.join();

  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.result, outcomes[i].result) << outcomes[i].body;
    EXPECT_EQ(c.result == 200 ? "{\"success\":1}" : FailureBody(c.result), outcomes[i].body);
    if (c.result == 200) {
      EXPECT_EQ(c.file_size, c.received.load());
    }
    EXPECT_GE(outcomes[i].seconds, c.min_seconds);
    EXPECT_LT(outcomes[i].seconds, c.max_seconds);
  }
}

TEST_F(HttpTransferTest, CertificateThatChainsToNoTrustedRootFails) {
  auto stranger = TestCertificateAuthority::Create(temp_->path(), "stranger-root");
  ASSERT_TRUE(stranger);
  auto stranger_certificate = stranger->IssueServerCertificate("stranger-server");
  // Issued by the trusted root, but for another host name.
  auto other_name_certificate =
      ca_->IssueServerCertificate("other-name-server", {"other.example"}, {"127.0.0.2"});
  ASSERT_TRUE(stranger_certificate && other_name_certificate);
  TestTlsServer untrusted(*stranger_certificate);
  TestTlsServer other_name(*other_name_certificate);
  for (TestTlsServer* server : {&untrusted, &other_name}) {
    server->Get("/echo", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("must not be read", "text/plain");
    });
    ASSERT_TRUE(server->Start());
  }

  for (TestTlsServer* server : {&untrusted, &other_name}) {
    for (Call call : kAllCalls) {
      SCOPED_TRACE(std::string(CallName(call)) +
                   (server == &untrusted ? " to an untrusted root" : " to another host name"));
      std::string body;
      EXPECT_EQ(CURLE_PEER_FAILED_VERIFICATION, Perform(call, server->Url("/echo"), "", &body));
      EXPECT_EQ(FailureBody(CURLE_PEER_FAILED_VERIFICATION), body);
    }
    EXPECT_TRUE(server->requests().empty());
  }
}

TEST_F(HttpTransferTest, ExtraRootCertificatesAreAddedToTheTrustedOnes) {
  auto late = TestCertificateAuthority::Create(temp_->path(), "late-root");
  ASSERT_TRUE(late);
  auto certificate = late->IssueServerCertificate("late-server");
  ASSERT_TRUE(certificate);
  TestTlsServer late_server(*certificate);
  late_server.Get("/echo", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("late", "text/plain");
  });
  ASSERT_TRUE(late_server.Start());

  std::string body;
  EXPECT_EQ(CURLE_PEER_FAILED_VERIFICATION, HttpGet(late_server.Url("/echo"), "", &body));

  std::string error;
  const auto not_pem = temp_->path() / "not-a-certificate.pem";
  ASSERT_TRUE(test_support::WriteFile(not_pem, "-----BEGIN NOTHING-----\n"));
  EXPECT_FALSE(AddExtraRootCertificatesFile(not_pem, &error));
  EXPECT_NE(std::string::npos, error.find("not-a-certificate.pem"));
  EXPECT_FALSE(AddExtraRootCertificatesFile(temp_->path() / "missing.pem", &error));

  ASSERT_TRUE(AddExtraRootCertificatesFile(late->certificate_file(), &error)) << error;
  EXPECT_EQ(200, HttpGet(late_server.Url("/echo"), "", &body));
  EXPECT_EQ("late", body);
  // The root added before is still trusted.
  EXPECT_EQ(200, HttpGet(server_->Url("/echo"), "", &body));
}

TEST_F(HttpTransferTest, TheEnvironmentAloneAddsNoTrustAnchor) {
  auto certificate = environment_ca_->IssueServerCertificate("environment-server");
  ASSERT_TRUE(certificate);
  TestTlsServer impostor(*certificate);
  impostor.Get("/echo", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("must not be read", "text/plain");
  });
  ASSERT_TRUE(impostor.Start());
  for (Call call : kAllCalls) {
    SCOPED_TRACE(CallName(call));
    std::string body;
    EXPECT_EQ(CURLE_PEER_FAILED_VERIFICATION, Perform(call, impostor.Url("/echo"), "", &body));
  }
  EXPECT_TRUE(impostor.requests().empty());
}

TEST_F(HttpTransferTest, ThroughARealProxyCertificatesAreStillVerified) {
  ScopedTempDir proxy_folder;
  ASSERT_TRUE(proxy_folder.IsValid());
  std::string error;
  auto proxy = test_support::TinyProxyProcess::Start(proxy_folder.path(), &error);
  ASSERT_TRUE(proxy) << error;
  SetHttpProxy(proxy->Address());
  ScopedSetting restore([] { SetHttpProxy(""); });

  for (Call call : kAllCalls) {
    SCOPED_TRACE(CallName(call));
    std::string body;
    EXPECT_EQ(200, Perform(call, server_->Url("/echo"), "Token:abc", &body));
    EXPECT_EQ("ok", body);
  }
  EXPECT_NE(std::string::npos,
            proxy->ReadLog().find("CONNECT localhost:" + std::to_string(server_->port())));

  auto stranger = TestCertificateAuthority::Create(temp_->path(), "proxied-stranger-root");
  ASSERT_TRUE(stranger);
  auto certificate = stranger->IssueServerCertificate("proxied-stranger");
  ASSERT_TRUE(certificate);
  TestTlsServer untrusted(*certificate);
  untrusted.Get("/echo", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("must not be read", "text/plain");
  });
  ASSERT_TRUE(untrusted.Start());
  std::string body;
  EXPECT_EQ(CURLE_PEER_FAILED_VERIFICATION, HttpGet(untrusted.Url("/echo"), "", &body));
  EXPECT_EQ(FailureBody(CURLE_PEER_FAILED_VERIFICATION), body);
  EXPECT_NE(std::string::npos,
            proxy->ReadLog().find("CONNECT localhost:" + std::to_string(untrusted.port())));
}

TEST_F(HttpTransferTest, UploadSendsOneZipPartNamedFile) {
  std::string body;
  ASSERT_EQ(200, HttpUploadFile(server_->Url("/upload"), "Token: tok\r\nClient-Language: en",
                                upload_file_, &body));
  EXPECT_EQ("{\"success\":1}", body);

  const RecordedRequest request = OnlyRequestTo("/upload");
  EXPECT_EQ("POST", request.method);
  EXPECT_EQ(0u, request.Header("Content-Type").rfind("multipart/form-data; boundary=", 0));
  EXPECT_FALSE(request.HasHeader("Expect"));
  EXPECT_EQ("tok", request.Header("Token"));
  EXPECT_EQ("en", request.Header("Client-Language"));
  ASSERT_EQ(1u, request.files.size());
  const auto part = request.files.find("file");
  ASSERT_NE(request.files.end(), part);
  EXPECT_EQ("PalSavedInfo.zip", part->second.filename);
  EXPECT_EQ("application/zip", part->second.content_type);
  EXPECT_TRUE(part->second.content == upload_contents_) << "the file arrived altered";
}

// The progress follows the request's body (the file and the multipart framing around it) up to
// all of it, on the transferring thread, never going back.
TEST_F(HttpTransferTest, UploadProgressReachesTheWholeBody) {
  std::vector<std::pair<int64_t, int64_t>> calls;
  const std::thread::id caller = std::this_thread::get_id();
  bool on_caller_thread = true;
  std::string body;
  ASSERT_EQ(200, HttpUploadFile(server_->Url("/upload"), "", upload_file_, &body,
                                [&](int64_t sent, int64_t total) {
                                  on_caller_thread &= std::this_thread::get_id() == caller;
                                  calls.emplace_back(sent, total);
                                }));
  EXPECT_TRUE(on_caller_thread);
  ASSERT_FALSE(calls.empty());
  const int64_t total = calls.back().second;
  EXPECT_GT(total, static_cast<int64_t>(upload_contents_.size()));
  EXPECT_EQ(calls.back().first, total);
  for (size_t i = 1; i < calls.size(); ++i)
    EXPECT_GE(calls[i].first, calls[i - 1].first);
}

TEST_F(HttpTransferTest, UploadOfAFileThatCannotBeReadFailsBeforeSending) {
  std::string body = "left over from before";
  const int result = HttpUploadFile(server_->Url("/upload"), "",
                                    (temp_->path() / "no-such-archive.zip").string(), &body);
  EXPECT_GT(result, 0);
  EXPECT_LT(result, 100);
  EXPECT_EQ(FailureBody(result), body);
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(HttpTransferTest, TransfersRunOnSeveralThreadsAtOnce) {
  constexpr int kThreads = 4;
  constexpr int kTransfersEach = 5;
  std::vector<int> ok_count(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &ok_count] {
      for (int i = 0; i < kTransfersEach; ++i) {
        std::string body;
        const int result = t % 2 ? HttpGet(server_->Url("/echo"), "", &body)
                                 : HttpPost(server_->Url("/echo"), "", "a=1", &body);
        if (result == 200 && body == "ok")
          ++ok_count[t];
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(kTransfersEach, ok_count[t]) << "thread " << t;
}

}  // namespace
