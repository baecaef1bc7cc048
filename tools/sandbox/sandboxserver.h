#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "requestrecord.h"
#include "sandboxservice.h"

namespace sandbox {

// The stand-in service as an HTTPS server: certificates, state, faults and the request record
// in one data folder, the control API and the control channel on one loopback port.
//
//   std::string error;
//   auto server = SandboxServer::Create(options, &error);
//   if (!server || !server->Start(&error)) ...
//   ... server->info().base_address, server->service(), server->record() ...
//   server->Stop();
class SandboxServer {
 public:
  struct Options {
    std::string host = "127.0.0.1";
    int port = 47443;  // 0: any free port (see port())
    bool allow_non_loopback = false;
    std::filesystem::path data_dir;
    int restart_seconds = 60;
    std::function<int64_t()> now_ms;  // empty: the system clock
    std::vector<std::string> faults;  // --fault specifications
    bool log_requests = true;         // one line per request on standard output

    // Limits that keep one client from holding up the others or filling the memory or the disk
    // (tests set small ones).
    // The TLS handshake and a request's head must arrive within this, however steadily the
    // bytes come; a kept-alive connection's next request has it anew.
    int head_timeout_ms = 10'000;
    // A request's body must arrive within this from the end of its head.
    int body_timeout_ms = 120'000;
    // A larger body is refused (413); a body is held in memory while it is handled.
    size_t max_body_bytes = size_t{512} << 20;
    // Connections served at once, and how many more wait for a worker; beyond that a new
    // connection is closed at once.
    int worker_threads = 16;
    int max_waiting_connections = 64;
    RecordLimits record_limits;
    uint64_t max_inflated_archive_bytes = kDefaultMaxInflatedArchiveBytes;
    // Tests: called when the check of an uploaded archive starts (on the serving thread).
    std::function<void()> on_archive_check;
  };

  struct Info {
    std::filesystem::path ca_cert;
    std::filesystem::path control_secret_file;
    std::filesystem::path record_file;
    std::string base_address;  // set by Start
    std::string demo_token;    // only on a first start
    bool made_ca = false;
  };

  // Prepares the data folder (0700), certificates and state. Refuses a host that is not a
  // loopback address unless `allow_non_loopback`.
  static std::unique_ptr<SandboxServer> Create(const Options& options, std::string* error);
  ~SandboxServer();

  // Binds the port and serves on a thread of its own until Stop.
  bool Start(std::string* error);
  // Stops serving; answers held back by a delay fault are let go at once. Idempotent.
  void Stop();

  int port() const;
  const Info& info() const;
  SandboxService& service();
  RequestRecord& record();

  class Impl;

 private:
  explicit SandboxServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The header a control-channel request carries its secret in.
inline constexpr const char* kControlHeader = "X-Sandbox-Control";

}  // namespace sandbox
