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
