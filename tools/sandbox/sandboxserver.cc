#include "sandboxserver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "atomicfile.h"
#include "certificatemaker.h"
#include "sandboxoptions.h"
#include "wireutil.h"

namespace sandbox {
namespace {

constexpr size_t kMaxPayload = size_t(1) << 30;
// Bytes of one request kept for the record beyond its head.
constexpr size_t kMaxCapture = RequestRecord::kMaxRecordedBody;
constexpr size_t kMaxHeadCapture = 1 << 20;

int PollOne(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  for (;;) {
    int r = ::poll(&p, 1, timeout_ms);
    if (r < 0 && errno == EINTR)
      continue;
    return r;
  }
}

int ToMillis(time_t sec, time_t usec) { return static_cast<int>(sec * 1000 + usec / 1000); }

void SetSocketTimeout(int fd, int option, time_t sec, time_t usec) {
  timeval tv{};
  tv.tv_sec = sec;
  tv.tv_usec = static_cast<suseconds_t>(usec);
  ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof(tv));
}

void AddressOf(const sockaddr_storage& addr, socklen_t len, std::string& ip, int& port) {
  char host[NI_MAXHOST];
  char serv[NI_MAXSERV];
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&addr), len, host, sizeof(host), serv,
                    sizeof(serv), NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    ip = host;
    port = std::atoi(serv);
  }
}

// A TLS stream that keeps a copy of every byte it hands to the HTTP parser, so that the request
// head is recorded exactly as it arrived (cpp-httplib's parsed headers lose the wire order).
// cpp-httplib reads the head one byte at a time and the body only up to its length, so the
// bytes captured between two points are exactly the head, and then exactly the body.
class CapturingTlsStream : public httplib::Stream {
 public:
  CapturingTlsStream(int sock, SSL* ssl, int read_timeout_ms, int write_timeout_ms)
      : sock_(sock),
        ssl_(ssl),
        read_timeout_ms_(read_timeout_ms),
        write_timeout_ms_(write_timeout_ms) {}

  bool is_readable() const override {
    return SSL_pending(ssl_) > 0 || PollOne(sock_, POLLIN, read_timeout_ms_) > 0;
  }
  bool is_writable() const override { return PollOne(sock_, POLLOUT, write_timeout_ms_) > 0; }

  ssize_t read(char* ptr, size_t size) override {
    if (!is_readable())
      return -1;
    int n = SSL_read(ssl_, ptr, static_cast<int>(std::min<size_t>(size, INT_MAX)));
    if (n > 0) {
      Capture(ptr, static_cast<size_t>(n));
      return n;
    }
    return SSL_get_error(ssl_, n) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (size == 0)
      return 0;
    int n = SSL_write(ssl_, ptr, static_cast<int>(std::min<size_t>(size, INT_MAX)));
    return n > 0 ? n : -1;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof(addr);
    if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      AddressOf(addr, len, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof(addr);
    if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      AddressOf(addr, len, ip, port);
  }
  socket_t socket() const override { return sock_; }

  // Starts a new capture that keeps at most `limit` bytes.
  void StartCapture(size_t limit) {
    captured_.clear();
    captured_total_ = 0;
    limit_ = limit;
  }
  // The bytes since StartCapture (at most the limit) and how many there were in all.
  std::string TakeCapture(uint64_t* total) {
    if (total)
      *total = captured_total_;
    std::string out = std::move(captured_);
    captured_.clear();
    captured_total_ = 0;
    return out;
  }

 private:
  void Capture(const char* data, size_t size) {
    captured_total_ += size;
    if (captured_.size() < limit_)
      captured_.append(data, std::min(size, limit_ - captured_.size()));
  }

  const int sock_;
  SSL* const ssl_;
  const int read_timeout_ms_;
  const int write_timeout_ms_;
  std::string captured_;
  uint64_t captured_total_ = 0;
  size_t limit_ = kMaxHeadCapture;
};

// The stream of the connection this thread is serving, and the head of its current request.
thread_local CapturingTlsStream* t_stream = nullptr;
thread_local std::string t_head;

// cpp-httplib's Server with its TLS connection handling replaced by one that captures the
// raw request (the stock SSLServer keeps its stream private).
class CapturingTlsServer : public httplib::Server {
 public:
  explicit CapturingTlsServer(SSL_CTX* ctx) : ctx_(ctx) {}
  ~CapturingTlsServer() override { SSL_CTX_free(ctx_); }

  bool is_valid() const override { return ctx_ != nullptr; }

 private:
  bool process_and_close_socket(socket_t sock) override {
    SetSocketTimeout(sock, SO_RCVTIMEO, read_timeout_sec_, read_timeout_usec_);
    SetSocketTimeout(sock, SO_SNDTIMEO, write_timeout_sec_, write_timeout_usec_);
    bool ret = false;
    SSL* ssl = SSL_new(ctx_);
    if (ssl && SSL_set_fd(ssl, sock) == 1 && SSL_accept(ssl) == 1) {
      CapturingTlsStream stream(sock, ssl, ToMillis(read_timeout_sec_, read_timeout_usec_),
                                ToMillis(write_timeout_sec_, write_timeout_usec_));
      t_stream = &stream;
      size_t count = keep_alive_max_count_;
      while (count > 0 && WaitForRequest(sock, ssl)) {
        stream.StartCapture(kMaxHeadCapture);
        t_head.clear();
        bool connection_closed = false;
        ret = process_request(stream, count == 1, connection_closed, [&](httplib::Request& req) {
          // Called once the head is parsed and before the body is read.
          req.ssl = ssl;
          t_head = stream.TakeCapture(nullptr);
          stream.StartCapture(kMaxCapture);
          // Answers are encoded by the service itself, which has read the header already.
          req.headers.erase("Accept-Encoding");
        });
        if (!ret || connection_closed)
          break;
        --count;
      }
      t_stream = nullptr;
      if (ret)
        SSL_shutdown(ssl);
    }
    ERR_clear_error();
    SSL_free(ssl);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ret;
  }

  // Waits for the next request on a kept-alive connection; gives up on stop or after the
  // keep-alive time-out.
  bool WaitForRequest(int sock, SSL* ssl) {
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
    while (svr_sock_ != INVALID_SOCKET) {
      if (SSL_pending(ssl) > 0)
        return true;
      int r = PollOne(sock, POLLIN, 50);
      if (r != 0)
        return r > 0;
      if (std::chrono::steady_clock::now() >= deadline)
        return false;
    }
    return false;
  }

  SSL_CTX* const ctx_;
};

SSL_CTX* MakeTlsContext(const CertificateFiles& files, std::string* error) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) {
    *error = "cannot make a TLS context";
    return nullptr;
  }
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
  if (SSL_CTX_use_certificate_chain_file(ctx, files.server_cert.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, files.server_key.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(ctx) != 1) {
    *error = "cannot load the server certificate from " + files.server_cert.string();
    SSL_CTX_free(ctx);
    ERR_clear_error();
    return nullptr;
  }
  return ctx;
}

bool IsLoopbackPeer(const std::string& address) {
  constexpr std::string_view kMapped = "::ffff:";
  if (address.rfind(kMapped, 0) == 0)
    return IsLoopbackHost(address.substr(kMapped.size()));
  return address != "localhost" && IsLoopbackHost(address);
}

void ControlAnswer(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                  "application/json");
}

}  // namespace

class SandboxServer::Impl {
 public:
  Impl(Options options, std::unique_ptr<SandboxService> service, Info info,
       std::string control_secret, SSL_CTX* ctx)
      : options_(std::move(options)),
        service_(std::move(service)),
        info_(std::move(info)),
        control_secret_(std::move(control_secret)),
        record_(info_.record_file),
        server_(std::make_unique<CapturingTlsServer>(ctx)) {
    server_->set_tcp_nodelay(true);
    server_->set_payload_max_length(kMaxPayload);
    auto api = [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); };
    server_->Get(".*", api);
    server_->Post(".*", api);
    server_->Put(".*", api);
    server_->Patch(".*", api);
    server_->Delete(".*", api);
    server_->Options(".*", api);
  }

  bool Start(std::string* error) {
    if (thread_.joinable()) {
      *error = "already started";
      return false;
    }
    if (options_.port == 0) {
      port_ = server_->bind_to_any_port(options_.host);
    } else if (server_->bind_to_port(options_.host, options_.port)) {
      port_ = options_.port;
    }
    if (port_ <= 0) {
      *error = "cannot listen on " + options_.host + " port " + std::to_string(options_.port) +
               ": " + std::strerror(errno);
      return false;
    }
    info_.base_address = BaseAddress(options_.host, port_);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    return true;
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(delay_mutex_);
      stopping_ = true;
    }
    delay_cv_.notify_all();
    if (thread_.joinable()) {
      server_->stop();
      thread_.join();
    }
  }

  void Serve(const httplib::Request& req, httplib::Response& res) {
    uint64_t body_total = 0;
    std::string raw_body = t_stream ? t_stream->TakeCapture(&body_total) : req.body;
    if (!t_stream)
      body_total = raw_body.size();
    constexpr std::string_view kControlPrefix = "/_sandbox/";
    if (req.path.compare(0, kControlPrefix.size(), kControlPrefix) == 0) {
      ServeControl(req, res);
      return;
    }

    RecordedRequest recorded;
    recorded.time_ms = Now();
    recorded.remote_addr = req.remote_addr;
    recorded.method = req.method;
    recorded.target = req.target;
    RequestRecord::SplitHead(t_head, &recorded.request_line, &recorded.header_lines);

    ApiRequest api;
    api.method = req.method;
    api.target = req.target;
    for (const std::string& line : recorded.header_lines) {
      std::string name, value;
      if (SplitHeaderLine(line, &name, &value))
        api.headers.emplace_back(std::move(name), std::move(value));
    }
    api.body = req.body;
    api.is_multipart = req.is_multipart_form_data();
    for (const auto& [name, file] : req.files) {
      api.parts.push_back({file.name, file.filename, file.content_type, file.content});
      recorded.parts.push_back({file.name, file.filename, file.content_type, file.content.size()});
    }

    ApiResponse response = service_->Handle(api);

    for (std::string& line : recorded.header_lines)
      line = RequestRecord::RedactHeaderLine(line);
    recorded.body = std::move(raw_body);
    recorded.body_size = body_total;
    recorded.body_truncated = body_total > recorded.body.size();
    recorded.endpoint = response.endpoint;
    recorded.status = response.status;
    int64_t seq = record_.Add(std::move(recorded));
    if (options_.log_requests) {
      std::string shown = req.target;
      for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
          c = '?';  // keep terminal controls out of the log
      }
      std::printf(
          "#%lld %s %s -> %d%s\n", static_cast<long long>(seq), req.method.c_str(), shown.c_str(),
          response.status,
          response.delay_ms ? (" after " + std::to_string(response.delay_ms) + " ms").c_str() : "");
      std::fflush(stdout);
    }

    if (response.delay_ms > 0)
      WaitFor(response.delay_ms);
    res.status = response.status;
    for (const auto& [name, value] : response.headers)
      res.set_header(name, value);
    if (!response.content_type.empty())
      res.set_content(response.body, response.content_type);
    else
      res.body = std::move(response.body);
  }

  void ServeControl(const httplib::Request& req, httplib::Response& res) {
    std::string secret = req.get_header_value(kControlHeader);
    bool secret_ok = secret.size() == control_secret_.size() &&
                     CRYPTO_memcmp(secret.data(), control_secret_.data(), secret.size()) == 0;
    if (!IsLoopbackPeer(req.remote_addr) || !secret_ok) {
      ControlAnswer(res, 403,
                    {{"error",
                      "the control channel needs a loopback caller and the "
                      "control secret"}});
      return;
    }
    std::string path = req.path.substr(std::string_view("/_sandbox/").size());
    nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
    auto text = [&](const char* key) {
      return body.is_object() && body.contains(key) && body[key].is_string()
                 ? body[key].get<std::string>()
                 : std::string();
    };
    std::string error;
    if (path == "requests" && req.method == "GET") {
      int64_t since = 0;
      if (req.has_param("since"))
        since = std::atoll(req.get_param_value("since").c_str());
      std::string out = "{\"requests\":[";
      bool first = true;
      for (const RecordedRequest& r : record_.Since(since)) {
        out += (first ? "" : ",") + RequestRecord::ToJson(r);
        first = false;
      }
      out += "]}";
      res.set_content(out, "application/json");
    } else if (path == "requests" && req.method == "DELETE") {
      record_.Clear();
      ControlAnswer(res, 200, nlohmann::json::object());
    } else if (path.rfind("faults", 0) == 0 && req.method == "DELETE") {
      if (path == "faults")
        service_->faults().ClearAll();
      else
        service_->faults().Clear(path.substr(std::string_view("faults/").size()));
      ControlAnswer(res, 200, nlohmann::json::object());
    } else if (path.rfind("faults/", 0) == 0 && req.method == "PUT") {
      std::string endpoint = path.substr(std::string_view("faults/").size());
      const auto& names = FaultEndpointNames();
      Fault fault;
      if (std::find(names.begin(), names.end(), endpoint) == names.end()) {
        ControlAnswer(res, 404, {{"error", "unknown endpoint " + endpoint}});
      } else if (!ParseFaultJson(req.body, &fault, &error)) {
        ControlAnswer(res, 400, {{"error", error}});
      } else {
        service_->faults().Set(endpoint, fault);
        ControlAnswer(res, 200, nlohmann::json::object());
      }
    } else if (path == "tokens" && req.method == "POST") {
      std::string server_id;
      if (service_->AddToken(text("token"), &server_id, &error))
        ControlAnswer(res, 200, {{"server", server_id}});
      else
        ControlAnswer(res, 409, {{"error", error}});
    } else if (path == "backups" && req.method == "POST") {
      if (service_->AddBackup(text("token"), text("name"), text("pwd"), &error))
        ControlAnswer(res, 200, nlohmann::json::object());
      else
        ControlAnswer(res, 400, {{"error", error}});
    } else if (path == "memory" && req.method == "PUT") {
      bool has_percent =
          body.is_object() && body.contains("percent") && body["percent"].is_number_integer();
      if (has_percent &&
          service_->SetMemoryPercent(text("token"), body["percent"].get<int>(), &error))
        ControlAnswer(res, 200, nlohmann::json::object());
      else
        ControlAnswer(res, 400, {{"error", has_percent ? error : "percent must be an integer"}});
    } else if (path == "inspect" && req.method == "POST") {
      auto snapshot = service_->Snapshot(text("token"));
      if (!snapshot) {
        ControlAnswer(res, 404, {{"error", "unknown token"}});
        return;
      }
      nlohmann::json backups = nlohmann::json::array();
      for (const BackupInfo& b : snapshot->backups)
        backups.push_back({{"saved_game_name", b.name}, {"saved_game_pwd", b.pwd}});
      nlohmann::json out = {
          {"server", snapshot->id},
          {"restarting", snapshot->restarting},
          {"memory_percent", snapshot->memory_percent},
          {"backups", backups},
          {"settings", snapshot->settings ? nlohmann::json(*snapshot->settings) : nlohmann::json()},
          {"save_sha256",
           snapshot->save_sha256 ? nlohmann::json(*snapshot->save_sha256) : nlohmann::json()},
          {"save_size", snapshot->save_size}};
      ControlAnswer(res, 200, out);
    } else {
      ControlAnswer(res, 404, {{"error", "no such control operation"}});
    }
  }

  void WaitFor(int ms) {
    std::unique_lock<std::mutex> lock(delay_mutex_);
    delay_cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
  }

  int64_t Now() const {
    if (options_.now_ms)
      return options_.now_ms();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  const Options options_;
  std::unique_ptr<SandboxService> service_;
  Info info_;
  const std::string control_secret_;
  RequestRecord record_;
  std::unique_ptr<CapturingTlsServer> server_;
  std::thread thread_;
  int port_ = -1;
  std::mutex delay_mutex_;
  std::condition_variable delay_cv_;
  bool stopping_ = false;
};

std::unique_ptr<SandboxServer> SandboxServer::Create(const Options& options, std::string* error) {
  if (!IsLoopbackHost(options.host) && !options.allow_non_loopback) {
    *error = "refusing to listen on " + options.host + ", which is not a loopback address";
    return nullptr;
  }
  if (options.data_dir.empty()) {
    *error = "no data folder";
    return nullptr;
  }
  if (!EnsurePrivateFolder(options.data_dir, error))
    return nullptr;

  std::vector<std::pair<std::string, Fault>> faults;
  for (const std::string& spec : options.faults) {
    std::string endpoint;
    Fault fault;
    if (!ParseFaultSpec(spec, &endpoint, &fault, error))
      return nullptr;
    faults.emplace_back(endpoint, fault);
  }

  CertificateFiles files;
  std::string extra_host = IsLoopbackHost(options.host) ? "" : options.host;
  if (!EnsureCertificates(options.data_dir, extra_host, &files, error))
    return nullptr;

  std::filesystem::path secret_file = options.data_dir / "control-secret";
  std::string secret;
  if (auto existing = ReadWholeFile(secret_file); existing && existing->size() >= 32) {
    secret = existing->substr(0, existing->find_first_of("\r\n"));
  } else {
    secret = RandomHex(16);
    if (secret.empty() || !WriteFileAtomically(secret_file, secret + "\n", 0600, error))
      return nullptr;
  }

  SandboxService::Config config;
  config.data_dir = options.data_dir;
  config.restart_seconds = options.restart_seconds;
  config.now_ms = options.now_ms;
  Info info;
  auto service = SandboxService::Open(config, &info.demo_token, error);
  if (!service)
    return nullptr;
  for (const auto& [endpoint, fault] : faults)
    service->faults().Set(endpoint, fault);

  SSL_CTX* ctx = MakeTlsContext(files, error);
  if (!ctx)
    return nullptr;
  info.ca_cert = files.ca_cert;
  info.made_ca = files.made_ca;
  info.control_secret_file = secret_file;
  info.record_file = options.data_dir / "requests.jsonl";
  return std::unique_ptr<SandboxServer>(new SandboxServer(
      std::make_unique<Impl>(options, std::move(service), std::move(info), secret, ctx)));
}

SandboxServer::SandboxServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SandboxServer::~SandboxServer() { Stop(); }

bool SandboxServer::Start(std::string* error) { return impl_->Start(error); }

void SandboxServer::Stop() { impl_->Stop(); }

int SandboxServer::port() const { return impl_->port_; }

const SandboxServer::Info& SandboxServer::info() const { return impl_->info_; }

SandboxService& SandboxServer::service() { return *impl_->service_; }

RequestRecord& SandboxServer::record() { return impl_->record_; }

}  // namespace sandbox
