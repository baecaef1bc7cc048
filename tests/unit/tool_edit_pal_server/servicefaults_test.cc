// The window's flows against a service that fails in each way a network or a server can: every
// flow ends in its own message, its busy indicators end, and nothing is kept as if the operation
// had gone through. Real HTTPS servers on loopback stand in for the failing service.
#include <condition_variable>
#include <map>
#include <mutex>

#include "http/httptransfer.h"
#include "savemanagementtest.h"
#include "support/testcertificateauthority.h"
#include "support/testtlsserver.h"

namespace {

using test_support::TestCertificateAuthority;

enum class ServiceFault {
  kRefused,       // nothing listens on the port
  kNeverAnswers,  // the request arrives and no answer ever comes
  kBodyCutOff,    // HTTP 200, and the connection closes half-way through the body
  kBrokenGzip,    // HTTP 200 with a gzip body that does not inflate
  kError500Json,  // HTTP 500 with the service's error body
  kError500Text,  // HTTP 500 with a plain-text body
  kOtherHostCertificate,
  kExpiredCertificate,
  kProxyDown,  // the configured proxy does not listen
};

struct FaultCase {
  const char* name;
  ServiceFault fault;
};

// A success answer for every endpoint at once: a fault that let it through would show as success.
constexpr char kSuccessBody[] =
    R"({"error_code":"0","error_msg":"","memory_percent":42,"success":1,)"
    R"("saved_game_list":[{"saved_game_name":"backup","saved_game_pwd":"1"}]})";
constexpr char kServiceMessage[] = "The service is down for maintenance";
// Every time-out of the transfers, scaled for the case that waits for them.
constexpr double kTimeoutScale = 0.05;

// A real HTTPS server that answers every request of every method with one fault.
class FaultyService {
 public:
  FaultyService(const test_support::ServerCertificate& certificate, ServiceFault fault)
      : fault_(fault), server_(std::make_unique<test_support::TestTlsServer>(certificate)) {
    auto answer = [this](const httplib::Request&, httplib::Response& res) { Answer(res); };
    server_->Get(".*", answer);
    server_->Post(".*", answer);
    server_->Delete(".*", answer);
  }
  ~FaultyService() {
    {
      std::lock_guard<std::mutex> lock(lock_);
      released_ = true;
    }
    released_cv_.notify_all();
    server_.reset();
  }

  bool Start() { return server_->Start(); }
  std::string BaseAddress() const { return server_->Url("/"); }
  size_t request_count() const { return server_->requests().size(); }

 private:
  void Answer(httplib::Response& res) {
    switch (fault_) {
      case ServiceFault::kNeverAnswers: {
        std::unique_lock<std::mutex> lock(lock_);
        released_cv_.wait_for(lock, std::chrono::seconds(60), [this] { return released_; });
        res.status = 500;
        return;
      }
      case ServiceFault::kBodyCutOff: {
        // The whole body's length is announced; half of it is sent before the connection closes.
        const std::string body = kSuccessBody;
        res.set_content_provider(body.size(), "application/json",
                                 [body](size_t, size_t, httplib::DataSink& sink) {
                                   sink.write(body.data(), body.size() / 2);
                                   return false;
                                 });
        return;
      }
      case ServiceFault::kBrokenGzip:
        // A gzip header, then a deflate block of the reserved type: inflating fails at once.
        res.set_header("Content-Encoding", "gzip");
        res.set_content(
            std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03\xff\xff\xff\xff", 14) + "not deflate at all",
            "application/octet-stream");
        return;
      case ServiceFault::kError500Json:
        res.status = 500;
        res.set_content(
            std::string(R"({"error_code":"E500","error_msg":")") + kServiceMessage + "\"}",
            "application/json");
        return;
      case ServiceFault::kError500Text:
        res.status = 500;
        res.set_content("Internal Server Error\n", "text/plain");
        return;
      default:
        // The certificate cases: the answer would be a success if the connection were made.
        res.set_content(kSuccessBody, "application/json");
        return;
    }
  }

  const ServiceFault fault_;
  std::mutex lock_;
  std::condition_variable released_cv_;
  bool released_ = false;
  std::unique_ptr<test_support::TestTlsServer> server_;
};

class ServiceFaultTest : public SaveManagementTest,
                         public ::testing::WithParamInterface<FaultCase> {
 protected:
  // One flow of the window, from a fresh window on the page where it starts.
  struct Flow {
    const char* name;
    void (ServiceFaultTest::*start)();
    // What shows the outcome: the floating message, or the load label.
    const char* message_control;
    // The text of a failure that carries no message of the service's.
    const char* failure_text_id;
    // A failed answer's error_msg is shown in place of that text.
    bool shows_service_message;
    // The transfer accepts gzip (GET and the upload); the others never see an encoded body.
    bool accepts_gzip;
    // Run in the case that waits for the time-outs: one flow for each kind of transfer limit.
    bool waits_out_time_limits;
  };
  static const Flow kFlows[];

  void TearDown() override {
    SetHttpProxy("");
    SetHttpTimeoutScaleForTesting(1.0);
    SaveManagementTest::TearDown();
    service_.reset();
  }

  // Points the window at a service with `fault`.
  void SetUpFault(ServiceFault fault) {
    ca_ = TestCertificateAuthority::Create(temp_.path(), "faulty-service-root");
    ASSERT_TRUE(ca_);
    std::string error;
    ASSERT_TRUE(AddExtraRootCertificatesFile(ca_->certificate_file(), &error)) << error;
    std::optional<test_support::ServerCertificate> certificate;
    switch (fault) {
      case ServiceFault::kOtherHostCertificate:
        certificate = ca_->IssueServerCertificate("other-host", {"other.example"}, {"127.0.0.2"});
        break;
      case ServiceFault::kExpiredCertificate:
        certificate = ca_->IssueServerCertificate("expired", {"localhost"}, {"127.0.0.1"},
                                                  TestCertificateAuthority::Validity::kExpired);
        break;
      default:
        certificate = ca_->IssueServerCertificate("faulty");
    }
    ASSERT_TRUE(certificate);
    if (fault == ServiceFault::kRefused) {
      service_address_ =
          "https://localhost:" + std::to_string(test_support::FreeLoopbackPort()) + "/";
    } else if (fault == ServiceFault::kProxyDown) {
      // The stand-in service itself, which would answer, behind a proxy that is not there.
      SetHttpProxy("127.0.0.1:" + std::to_string(test_support::FreeLoopbackPort()));
    } else {
      service_ = std::make_unique<FaultyService>(*certificate, fault);
      ASSERT_TRUE(service_->Start());
      service_address_ = service_->BaseAddress();
    }
    if (fault == ServiceFault::kNeverAnswers)
      SetHttpTimeoutScaleForTesting(kTimeoutScale);
  }

  bool Applies(const Flow& flow) const {
    switch (GetParam().fault) {
      case ServiceFault::kBrokenGzip:
        return flow.accepts_gzip;
      case ServiceFault::kNeverAnswers:
        return flow.waits_out_time_limits;
      default:
        return true;
    }
  }

  // ---- The flows, each up to the request

  void SignIn() {
    TypeToken(sandbox_.token());
    host_->ClickControl(Find("confirm_button"));
  }
  void RefreshLoad() {
    ShowControlPage();
    Click("refresh_memory_button");
  }
  void Restart() {
    ShowControlPage();
    Click("reboot_btn");
    Click("ok_button");
  }
  void SaveCustomSettings() {
    ShowControlPage();
    ChooseMode("mode_custom_option");
    Click("save_button");
    Click("ok_button");
  }
  void ListBackups() {
    ShowControlPage();
    Click("save_setting_button");
    Click("restore_remote_btn");
  }
  void DeleteSaves() {
    ShowControlPage();
    Click("save_setting_button");
    Click("clear_remote_btn");
    WaitOutCountDown();
    Click("ok_button");
  }
  void UploadSave() {
    picker_answer_ = MakeWorld(temp_.path() / "local", "World");
    ShowControlPage();
    OpenUploadSourceChoice();
    Click("manual_choose_button");
  }

  // The flow's outcome is shown and no busy indicator is left.
  bool Ended(const Flow& flow) {
    bool busy = Visible("loading_layout_v") || Visible("common_loading") ||
                !Find("refresh_memory_button")->IsEnabled();
    bool shown = flow.message_control == std::string("floating_text")
                     ? Visible("floating_text")
                     : !Shown(flow.message_control).empty();
    return shown && !busy;
  }

  std::string ExpectedMessage(const Flow& flow) const {
    if (flow.shows_service_message && GetParam().fault == ServiceFault::kError500Json)
      return kServiceMessage;
    return Text(flow.failure_text_id);
  }

  std::unique_ptr<TestCertificateAuthority> ca_;
  std::unique_ptr<FaultyService> service_;
};

const ServiceFaultTest::Flow ServiceFaultTest::kFlows[] = {
    {"sign-in", &ServiceFaultTest::SignIn, "floating_text", "res_err_server_conn", true, true,
     true},
    {"load", &ServiceFaultTest::RefreshLoad, "server_status_label", "res_get_serverinfo_failed",
     false, true, false},
    {"restart", &ServiceFaultTest::Restart, "floating_text", "res_err_server_conn", true, false,
     true},
    {"settings save", &ServiceFaultTest::SaveCustomSettings, "floating_text", "res_err_server_conn",
     true, false, false},
    {"backup list", &ServiceFaultTest::ListBackups, "floating_text", "res_get_server_saves_failed",
     false, true, false},
    {"delete", &ServiceFaultTest::DeleteSaves, "floating_text", "res_err_server_conn", true, false,
     true},
    {"upload", &ServiceFaultTest::UploadSave, "floating_text", "res_op_server_failed_text", false,
     true, true},
};

TEST_P(ServiceFaultTest, EachFlowEndsInItsMessageAndKeepsNothing) {
  ASSERT_NO_FATAL_FAILURE(SetUpFault(GetParam().fault));
  for (const Flow& flow : kFlows) {
    if (!Applies(flow))
      continue;
    SCOPED_TRACE(flow.name);
    CloseWindow();
    OpenWindow();
    size_t requests_before = service_ ? service_->request_count() : 0;
    (this->*flow.start)();
    ASSERT_TRUE(RunUntil([&] { return Ended(flow); }));
    EXPECT_EQ(Shown(flow.message_control), ExpectedMessage(flow));

    // Every busy indicator ended and every control of the flow takes input again.
    for (const char* control : {"token_edit", "confirm_button", "content_tab"})
      EXPECT_TRUE(Find(control)->IsEnabled()) << control;
    EXPECT_EQ(Shown("refresh_memory_button"), Text("res_refresh"));
    EXPECT_FALSE(Visible("popwarning_layout"));

    // Nothing went through: no page change, no list, no restart guard, and the stand-in service
    // (behind the proxy that is down) heard nothing.
    EXPECT_EQ(SelectedPage(), flow.name == std::string("sign-in") ? 0 : 1);
    EXPECT_FALSE(Visible("rollback_host"));
    EXPECT_TRUE(window_->restart_guard().IsOperationAllowed());
    EXPECT_TRUE(sandbox_.requests().empty());
    // The faulty service saw the request when the connection could be made.
    if (service_) {
      bool connects = GetParam().fault != ServiceFault::kOtherHostCertificate &&
                      GetParam().fault != ServiceFault::kExpiredCertificate;
      EXPECT_EQ(service_->request_count() - requests_before, connects ? 1u : 0u);
    }
    timers_.AdvanceBy(seconds(5));
  }
}

INSTANTIATE_TEST_SUITE_P(
    , ServiceFaultTest,
    ::testing::Values(FaultCase{"ConnectionRefused", ServiceFault::kRefused},
                      FaultCase{"NeverAnswers", ServiceFault::kNeverAnswers},
                      FaultCase{"BodyCutOff", ServiceFault::kBodyCutOff},
                      FaultCase{"BrokenGzip", ServiceFault::kBrokenGzip},
                      FaultCase{"Error500Json", ServiceFault::kError500Json},
                      FaultCase{"Error500Text", ServiceFault::kError500Text},
                      FaultCase{"CertificateForAnotherHost", ServiceFault::kOtherHostCertificate},
                      FaultCase{"ExpiredCertificate", ServiceFault::kExpiredCertificate},
                      FaultCase{"ProxyDown", ServiceFault::kProxyDown}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
