#include "sandboxserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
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
#include <functional>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "atomicfile.h"
#include "certificatemaker.h"
#include "connectionqueue.h"
#include "describerequest.h"
#include "sandboxoptions.h"
#include "wireutil.h"

namespace sandbox {
namespace {

using Clock = std::chrono::steady_clock;

// Bytes of one request kept for the record beyond its head.
constexpr size_t kMaxCapture = RequestRecord::kMaxRecordedBody;
// A longer request head is refused (400): cpp-httplib would keep every header line it parses.
constexpr size_t kMaxHeadBytes = 1 << 20;
// How long the rest of a refused request is read and dropped before its connection is closed,
// so that the client reads the answer rather than a reset.
constexpr auto kLingerTime = std::chrono::seconds(1);
// Waits are cut into slices this long so that a stop is noticed.
constexpr int kWaitSliceMs = 50;

int PollOne(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  for (;;) {
    int r = ::poll(&p, 1, timeout_ms);
    if (r < 0 && errno == EINTR)
      continue;
    return r;
  }
}

// Waits until `fd` is ready for `events`; false once `deadline` passed or `stopping` says so.
bool WaitReady(int fd, short events, Clock::time_point deadline,
               const std::function<bool()>& stopping) {
  for (;;) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || (stopping && stopping()))
      return false;
    int r = PollOne(fd, events, static_cast<int>(std::min<int64_t>(left, kWaitSliceMs)));
    if (r != 0)
      return r > 0;
  }
}

// What an OpenSSL call on a non-blocking socket waits for before it is tried again; 0 when it
// failed for good.
short EventsToRetry(SSL* ssl, int result) {
  switch (SSL_get_error(ssl, result)) {
    case SSL_ERROR_WANT_READ:
      return POLLIN;
    case SSL_ERROR_WANT_WRITE:
      return POLLOUT;
    default:
      return 0;
  }
}

std::chrono::milliseconds ToDuration(time_t sec, time_t usec) {
  return std::chrono::milliseconds(sec * 1000 + usec / 1000);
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

// Reads and drops what a client still sends after its request was refused, for a moment, then
// lets the caller close the connection.
void DrainBeforeClose(int sock) {
  ::shutdown(sock, SHUT_WR);
  auto until = Clock::now() + kLingerTime;
  char buffer[16384];
  while (WaitReady(sock, POLLIN, until, nullptr)) {
    ssize_t n = ::recv(sock, buffer, sizeof(buffer), 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
      return;
  }
}

// A TLS stream over a non-blocking socket that keeps a copy of every byte it hands to the HTTP
// parser, so that the request head is recorded exactly as it arrived (cpp-httplib's parsed
// headers lose the wire order). cpp-httplib reads the head one byte at a time and the body only
// up to its length, so the bytes captured between two points are exactly the head, and then
// exactly the body.
//
// Reads end at a deadline however steadily the bytes come, so that a client sending one byte a
// second cannot hold a worker for long; each read also gives up after `idle_timeout` without
// data, and at once when the server stops.
class CapturingTlsStream : public httplib::Stream {
 public:
  CapturingTlsStream(int sock, SSL* ssl, std::chrono::milliseconds idle_timeout,
                     std::chrono::milliseconds write_timeout, std::function<bool()> stopping)
      : sock_(sock),
        ssl_(ssl),
        idle_timeout_(idle_timeout),
        write_timeout_(write_timeout),
        stopping_(std::move(stopping)) {}

  void SetReadDeadline(Clock::time_point deadline) { read_deadline_ = deadline; }

  bool is_readable() const override {
    return SSL_pending(ssl_) > 0 || WaitReady(sock_, POLLIN, ReadWaitEnd(), stopping_);
  }
  bool is_writable() const override {
    return WaitReady(sock_, POLLOUT, Clock::now() + write_timeout_, nullptr);
  }

  ssize_t read(char* ptr, size_t size) override {
    if (HeadTooLong())
      return -1;
    for (;;) {
      ERR_clear_error();
      int n = SSL_read(ssl_, ptr, static_cast<int>(std::min<size_t>(size, INT_MAX)));
      if (n > 0) {
        Capture(ptr, static_cast<size_t>(n));
        return n;
      }
      if (SSL_get_error(ssl_, n) == SSL_ERROR_ZERO_RETURN)
        return 0;
      short events = EventsToRetry(ssl_, n);
      if (!events || !WaitReady(sock_, events, ReadWaitEnd(), stopping_))
        return -1;
    }
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (size == 0)
      return 0;
    // An answer already made is sent even while the server stops.
    auto deadline = Clock::now() + write_timeout_;
    for (;;) {
      ERR_clear_error();
      int n = SSL_write(ssl_, ptr, static_cast<int>(std::min<size_t>(size, INT_MAX)));
      if (n > 0)
        return n;
      short events = EventsToRetry(ssl_, n);
      if (!events || !WaitReady(sock_, events, deadline, nullptr))
        return -1;
    }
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

  // Starts capturing a request's head, which must not grow beyond kMaxHeadBytes.
  void StartHeadCapture() {
    StartCapture(kMaxHeadBytes);
    reading_head_ = true;
  }
  bool HeadTooLong() const { return reading_head_ && captured_total_ >= kMaxHeadBytes; }
  // Starts capturing a request's body, of which at most `limit` bytes are kept.
  void StartBodyCapture(size_t limit) {
    StartCapture(limit);
    reading_head_ = false;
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
  Clock::time_point ReadWaitEnd() const {
    return std::min(read_deadline_, Clock::now() + idle_timeout_);
  }

  void StartCapture(size_t limit) {
    captured_.clear();
    captured_total_ = 0;
    limit_ = limit;
  }

  void Capture(const char* data, size_t size) {
    captured_total_ += size;
    if (captured_.size() < limit_)
      captured_.append(data, std::min(size, limit_ - captured_.size()));
  }

  const int sock_;
  SSL* const ssl_;
  const std::chrono::milliseconds idle_timeout_;
  const std::chrono::milliseconds write_timeout_;
  const std::function<bool()> stopping_;
  Clock::time_point read_deadline_ = Clock::time_point::max();
  std::string captured_;
  uint64_t captured_total_ = 0;
  size_t limit_ = kMaxHeadBytes;
  bool reading_head_ = true;
};

// What the thread serving a connection knows of its current request.
struct CurrentRequest {
  CapturingTlsStream* stream = nullptr;
  std::string head;
  // Refused from its head alone: its body is never read and the connection is closed after the
  // answer.
  bool refused = false;
};
thread_local CurrentRequest t_request;

// cpp-httplib's Server with its TLS connection handling replaced by one that captures the
// raw request (the stock SSLServer keeps its stream private), puts deadlines on reading it, and
// can refuse a request from its head before its body is read.
class CapturingTlsServer : public httplib::Server {
 public:
  // Says, once a request's head is read, whether it is refused without reading its body.
  using HeadCheck = std::function<bool(const httplib::Request&)>;

  CapturingTlsServer(SSL_CTX* ctx, std::chrono::milliseconds head_timeout,
                     std::chrono::milliseconds body_timeout, HeadCheck refuses)
      : ctx_(ctx),
        head_timeout_(head_timeout),
        body_timeout_(body_timeout),
        refuses_(std::move(refuses)) {}
  ~CapturingTlsServer() override { SSL_CTX_free(ctx_); }

  bool is_valid() const override { return ctx_ != nullptr; }

 private:
  bool process_and_close_socket(socket_t sock) override {
    if (ConnectionQueue::IsTurningAway()) {
      ::close(sock);
      return false;
    }
    ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
    auto stopping = [this] { return svr_sock_ == INVALID_SOCKET; };
    // The handshake and the first request's head share one deadline.
    Clock::time_point head_deadline = Clock::now() + head_timeout_;
    bool ret = false;
    bool refused = false;
    SSL* ssl = SSL_new(ctx_);
    if (ssl && SSL_set_fd(ssl, sock) == 1 && AcceptTls(ssl, sock, head_deadline, stopping)) {
      CapturingTlsStream stream(sock, ssl, ToDuration(read_timeout_sec_, read_timeout_usec_),
                                ToDuration(write_timeout_sec_, write_timeout_usec_), stopping);
      t_request.stream = &stream;
      size_t count = keep_alive_max_count_;
      for (bool first = true; count > 0; first = false) {
        if (!first) {
          if (!WaitForRequest(sock, ssl))
            break;
          head_deadline = Clock::now() + head_timeout_;
        }
        stream.SetReadDeadline(head_deadline);
        stream.StartHeadCapture();
        t_request.head.clear();
        t_request.refused = false;
        bool connection_closed = false;
        ret = process_request(stream, count == 1, connection_closed, [&](httplib::Request& req) {
          // Called once the head is parsed and before the body is read.
          req.ssl = ssl;
          t_request.head = stream.TakeCapture(nullptr);
          stream.StartBodyCapture(kMaxCapture);
          stream.SetReadDeadline(Clock::now() + body_timeout_);
          // Answers are encoded by the service itself, which has read the header already.
          req.headers.erase("Accept-Encoding");
          if (refuses_(req)) {
            t_request.refused = true;
            req.headers.erase("Connection");
            req.set_header("Connection", "close");  // the answer says so
          }
        });
        // The rest of a refused request is still on its way.
        refused = t_request.refused || stream.HeadTooLong();
        if (!ret || connection_closed || refused)
          break;
        --count;
      }
      t_request = CurrentRequest();
      if (ret)
        SSL_shutdown(ssl);
    }
    ERR_clear_error();
    SSL_free(ssl);
    if (refused)
      DrainBeforeClose(sock);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ret;
  }

  static bool AcceptTls(SSL* ssl, int sock, Clock::time_point deadline,
                        const std::function<bool()>& stopping) {
    for (;;) {
      ERR_clear_error();
      int r = SSL_accept(ssl);
      if (r == 1)
        return true;
      short events = EventsToRetry(ssl, r);
      if (!events || !WaitReady(sock, events, deadline, stopping))
        return false;
    }
  }

  // Waits for the next request on a kept-alive connection; gives up on stop or after the
  // keep-alive time-out.
  bool WaitForRequest(int sock, SSL* ssl) {
    if (SSL_pending(ssl) > 0)
      return true;
    return WaitReady(sock, POLLIN, Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_),
                     [this] { return svr_sock_ == INVALID_SOCKET; });
  }

  SSL_CTX* const ctx_;
  const std::chrono::milliseconds head_timeout_;
  const std::chrono::milliseconds body_timeout_;
  const HeadCheck refuses_;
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

// Reads the control channel's secret from the first line of `file`, making the file when it is
// missing or too short to be one of ours. A blank first line is refused: an empty secret would
// open the control channel to every local caller.
bool LoadControlSecret(const std::filesystem::path& file, std::string* secret, std::string* error) {
  std::error_code ec;
  bool exists = std::filesystem::exists(file, ec);
  auto existing = ReadWholeFile(file);
  if (exists && !existing) {
    *error = "cannot read " + file.string();
    return false;
  }
  if (existing) {
    // Header values lose their surrounding blanks, so the secret is the line without them.
    std::string line = existing->substr(0, existing->find_first_of("\r\n"));
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) {
      *error = file.string() +
               " has a blank first line; write a secret there or delete the file for a new one";
      return false;
    }
    if (existing->size() >= 32) {
      *secret = line.substr(start, line.find_last_not_of(" \t") + 1 - start);
      return true;
    }
  }
  *secret = RandomHex(16);
  return !secret->empty() && WriteFileAtomically(file, *secret + "\n", 0600, error);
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
        record_(info_.record_file, options_.record_limits),
        server_(std::make_unique<CapturingTlsServer>(
            ctx, std::chrono::milliseconds(options_.head_timeout_ms),
            std::chrono::milliseconds(options_.body_timeout_ms),
            [this](const httplib::Request& req) { return RefusesFromHead(req); })) {
    server_->set_tcp_nodelay(true);
    server_->set_payload_max_length(options_.max_body_bytes);
    server_->new_task_queue = [this] {
      return new ConnectionQueue(
          static_cast<size_t>(std::max(options_.worker_threads, 1)),
          static_cast<size_t>(std::max(options_.max_waiting_connections, 0)));
    };
    // A request refused from its head is answered before its body would be read: at once, or in
    // place of the "100 Continue" a client waits for before it sends the body.
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      if (!t_request.refused)
        return httplib::Server::HandlerResponse::Unhandled;
      Serve(req, res);
      return httplib::Server::HandlerResponse::Handled;
    });
    server_->set_expect_100_continue_handler(
        [this](const httplib::Request& req, httplib::Response& res) {
          if (!t_request.refused)
            return 100;
          Serve(req, res);
          return res.status;
        });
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
    thread_ = std::thread([this] {
      server_->listen_after_bind();
      listen_ended_ = true;
    });
    return true;
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(delay_mutex_);
      stopping_ = true;
    }
    delay_cv_.notify_all();
    if (thread_.joinable()) {
      // cpp-httplib's stop() does nothing until the serving loop has begun.
      while (!server_->is_running() && !listen_ended_)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      server_->stop();
      thread_.join();
    }
  }

  // Whether a request is refused from its head alone, so that its body is never read: a control
  // request without its secret, an API request without a valid token.
  bool RefusesFromHead(const httplib::Request& req) {
    if (IsControlPath(req.path))
      return !ControlAllowed(req);
    std::string request_line;
    std::vector<std::string> header_lines;
    RequestRecord::SplitHead(t_request.head, &request_line, &header_lines);
    return !service_->Authenticates(ParseHeaderLines(header_lines));
  }

  static bool IsControlPath(const std::string& path) {
    constexpr std::string_view kControlPrefix = "/_sandbox/";
    return path.compare(0, kControlPrefix.size(), kControlPrefix) == 0;
  }

  bool ControlAllowed(const httplib::Request& req) const {
    std::string secret = req.get_header_value(kControlHeader);
    bool secret_ok = secret.size() == control_secret_.size() &&
                     CRYPTO_memcmp(secret.data(), control_secret_.data(), secret.size()) == 0;
    return IsLoopbackPeer(req.remote_addr) && secret_ok;
  }

  void Serve(const httplib::Request& req, httplib::Response& res) {
    uint64_t body_total = 0;
    std::string raw_body = t_request.stream ? t_request.stream->TakeCapture(&body_total) : req.body;
    if (!t_request.stream)
      body_total = raw_body.size();
    if (IsControlPath(req.path)) {
      ServeControl(req, res);
      return;
    }

    ApiRequest api;
    RecordedRequest recorded;
    DescribeRequest(req, t_request.head, &api, &recorded);
    recorded.time_ms = Now();
    recorded.remote_addr = req.remote_addr;

    // A release from the moment the request is recorded lets its held-back answer go.
    const uint64_t releases = Releases();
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
      WaitFor(response.delay_ms, releases);
    res.status = response.status;
    for (const auto& [name, value] : response.headers)
      res.set_header(name, value);
    if (!response.content_type.empty())
      res.set_content(response.body, response.content_type);
    else
      res.body = std::move(response.body);
  }

  void ServeControl(const httplib::Request& req, httplib::Response& res) {
    if (!ControlAllowed(req)) {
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
    } else if (path == "release" && req.method == "POST") {
      // Answers held back by a delay go now; later ones wait their delay again.
      {
        std::lock_guard<std::mutex> lock(delay_mutex_);
        ++releases_;
      }
      delay_cv_.notify_all();
      ControlAnswer(res, 200, nlohmann::json::object());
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

  uint64_t Releases() {
    std::lock_guard<std::mutex> lock(delay_mutex_);
    return releases_;
  }

  // Waits `ms`, until the server stops, or until a release after the count `releases`.
  void WaitFor(int ms, uint64_t releases) {
    std::unique_lock<std::mutex> lock(delay_mutex_);
    delay_cv_.wait_for(lock, std::chrono::milliseconds(ms),
                       [&] { return stopping_ || releases_ != releases; });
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
  std::atomic<bool> listen_ended_{false};
  int port_ = -1;
  std::mutex delay_mutex_;
  std::condition_variable delay_cv_;
  bool stopping_ = false;
  // Counts the control channel's releases of held-back answers.
  uint64_t releases_ = 0;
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
  if (!LoadControlSecret(secret_file, &secret, error))
    return nullptr;

  SandboxService::Config config;
  config.data_dir = options.data_dir;
  config.restart_seconds = options.restart_seconds;
  config.now_ms = options.now_ms;
  config.max_inflated_archive_bytes = options.max_inflated_archive_bytes;
  config.on_archive_check = options.on_archive_check;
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
