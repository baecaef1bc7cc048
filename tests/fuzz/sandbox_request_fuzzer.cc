// A whole request to the stand-in service, as the bytes a client sends: cpp-httplib parses the
// head, the form or multipart body, and the service answers it over a state folder (a fresh copy
// of one server with a known token and a backup). Beyond not crashing:
//   - the request record of every request is JSON, and no header that the service reads as the
//     token reaches it unredacted;
//   - every answer is one the contract allows (a status, a JSON body when it says so).
// The parsed request goes to the service and the record through SandboxServer's own steps.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "describerequest.h"
#include "fuzzcheck.h"
#include "requestrecord.h"
#include "sandboxserver.h"
#include "sandboxservice.h"
#include "support/scopedtempdir.h"
#include "wireutil.h"

namespace {

constexpr const char* kToken = "fuzz-token";
constexpr int64_t kNow = 1'700'000'000'000;

// The input as the client's side of a connection; keeps the bytes handed to the parser since
// the last TakeCapture, as the service's TLS stream does.
class InputStream : public httplib::Stream {
 public:
  explicit InputStream(std::string_view input) : input_(input) {}

  bool is_readable() const override { return !input_.empty(); }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    size_t n = std::min(size, input_.size());
    std::memcpy(ptr, input_.data(), n);
    captured_.append(ptr, n);
    input_.remove_prefix(n);
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char*, size_t size) override { return static_cast<ssize_t>(size); }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 40000;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 47443;
  }
  socket_t socket() const override { return INVALID_SOCKET; }

  std::string TakeCapture() { return std::exchange(captured_, std::string()); }

 private:
  std::string_view input_;
  std::string captured_;
};

// One server with kToken and a backup "b1", made once; every input gets a copy.
const std::filesystem::path& TemplateFolder(const std::filesystem::path& temp) {
  static const std::filesystem::path folder = [&] {
    std::filesystem::path dir = temp / "template";
    sandbox::SandboxService::Config config;
    config.data_dir = dir;
    config.now_ms = [] { return kNow; };
    std::string demo_token, error, server_id;
    auto service = sandbox::SandboxService::Open(config, &demo_token, &error);
    Check(service && service->AddToken(kToken, &server_id, &error) &&
          service->AddBackup(kToken, "first", "b1", &error));
    return dir;
  }();
  return folder;
}

class RequestHarness : public httplib::Server {
 public:
  explicit RequestHarness(sandbox::SandboxService* service) : service_(service) {
    set_payload_max_length(sandbox::SandboxServer::Options().max_body_bytes);
    set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      if (!refused_)
        return HandlerResponse::Unhandled;
      Serve(req, res);
      return HandlerResponse::Handled;
    });
    set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response& res) {
      if (!refused_)
        return 100;
      Serve(req, res);
      return res.status;
    });
    auto api = [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); };
    Get(".*", api);
    Post(".*", api);
    Put(".*", api);
    Patch(".*", api);
    Delete(".*", api);
    Options(".*", api);
  }

  // Whether a request since the last Run may have changed the state folder.
  bool may_have_changed_state() const { return may_have_changed_state_; }

  void Run(std::string_view input) {
    may_have_changed_state_ = false;
    InputStream stream(input);
    stream_ = &stream;
    bool connection_closed = false;
    process_request(stream, true, connection_closed, [&](httplib::Request&) {
      head_ = stream.TakeCapture();
      std::string request_line;
      std::vector<std::string> header_lines;
      sandbox::RequestRecord::SplitHead(head_, &request_line, &header_lines);
      refused_ = !service_->Authenticates(sandbox::ParseHeaderLines(header_lines));
    });
    stream_ = nullptr;
  }

 private:
  void Serve(const httplib::Request& req, httplib::Response& res) {
    std::string raw_body = stream_->TakeCapture();
    sandbox::ApiRequest api;
    sandbox::RecordedRequest recorded;
    sandbox::DescribeRequest(req, head_, &api, &recorded);
    sandbox::ApiResponse response = service_->Handle(api);
    // Only the reading endpoints and refused requests leave the state as it was.
    static const std::string_view kReadOnly[] = {"", "verify", "memory", "saved_game"};
    if (response.status < 400 && std::find(std::begin(kReadOnly), std::end(kReadOnly),
                                           response.endpoint) == std::end(kReadOnly))
      may_have_changed_state_ = true;
    Check(response.status >= 100 && response.status <= 599);
    Check(!refused_ || response.status == 401);
    if (response.content_type.rfind("application/json", 0) == 0 && response.headers.empty())
      Check(nlohmann::json::accept(response.body));

    for (std::string& line : recorded.header_lines) {
      std::string redacted = sandbox::RequestRecord::RedactHeaderLine(line);
      std::string name, value;
      if (sandbox::SplitHeaderLine(line, &name, &value) &&
          sandbox::EqualsIgnoreCase(name, "Token") && !value.empty())
        Check(redacted != line);
      line = std::move(redacted);
    }
    recorded.body = raw_body.substr(0, sandbox::RequestRecord::kMaxRecordedBody);
    recorded.body_size = raw_body.size();
    recorded.status = response.status;
    recorded.endpoint = response.endpoint;
    Check(nlohmann::json::accept(sandbox::RequestRecord::ToJson(recorded)));

    res.status = response.status;
    for (const auto& [name, value] : response.headers)
      res.set_header(name, value);
    res.set_content(response.body, response.content_type);
  }

  sandbox::SandboxService* service_;
  InputStream* stream_ = nullptr;
  std::string head_;
  bool refused_ = false;
  bool may_have_changed_state_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static test_support::ScopedTempDir temp;
  static std::unique_ptr<sandbox::SandboxService> service;
  static std::unique_ptr<RequestHarness> harness;
  Check(temp.IsValid());
  // Every input meets the same state: after a request that may have changed it, the folder is
  // copied afresh and opened again.
  if (!harness || harness->may_have_changed_state()) {
    harness.reset();
    service.reset();
    const std::filesystem::path& source = TemplateFolder(temp.path());
    const std::filesystem::path dir = temp.path() / "data";
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::copy(source, dir, std::filesystem::copy_options::recursive, ec);
    Check(!ec);
    sandbox::SandboxService::Config config;
    config.data_dir = dir;
    config.now_ms = [] { return kNow; };
    // An archive's entries are read whole; keep a bomb's cost to a fuzzing input's.
    config.max_inflated_archive_bytes = 16 << 20;
    std::string demo_token, error;
    service = sandbox::SandboxService::Open(config, &demo_token, &error);
    Check(service != nullptr);
    harness = std::make_unique<RequestHarness>(service.get());
  }
  harness->Run(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
