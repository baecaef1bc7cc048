#pragma once

// Helpers shared by the request and endpoint tests: a UI loop that runs until the awaited answers
// have come back, and the stand-in service in-process, trusted by the transfer layer.

#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/messageloopforui.h"
#include "http/httptransfer.h"
#include "requestrecord.h"
#include "sandboxserver.h"
#include "support/scopedtempdir.h"

namespace request_test {

// The calling thread's UI loop. Run once per test: it returns when Done has been called `count`
// times (or, should an answer never come, after a generous safety limit, reported as a failure).
class AnswerLoop {
 public:
  void Done() {
    if (--pending_ == 0)
      loop_.Quit();
  }

  void Run(int count) {
    pending_ = count;
    if (pending_ <= 0)
      return;
    loop_.PostDelayedTask(
        FROM_HERE,
        [this] {
          ADD_FAILURE() << pending_ << " answer(s) never came back";
          loop_.Quit();
        },
        std::chrono::seconds(60));
    loop_.Run();
  }

 private:
  base::MessageLoopForUI loop_;
  int pending_ = 0;
};

// The stand-in service on a free loopback port, with a data folder of its own and a clock that
// stands still (a server changed by a request is never "restarting", so the requests of one test
// may run in any order). Its CA is added to the transfer layer's trust anchors.
class Sandbox {
 public:
  bool Start() {
    sandbox::SandboxServer::Options options;
    options.port = 0;
    options.data_dir = dir_.path() / "sandbox";
    options.restart_seconds = 0;
    options.now_ms = [] { return int64_t{1700000000000}; };
    options.log_requests = false;
    std::string error;
    server_ = sandbox::SandboxServer::Create(options, &error);
    if (!server_ || !server_->Start(&error)) {
      ADD_FAILURE() << "sandbox: " << error;
      return false;
    }
    if (!AddExtraRootCertificatesFile(server_->info().ca_cert, &error)) {
      ADD_FAILURE() << "sandbox CA: " << error;
      return false;
    }
    return true;
  }

  sandbox::SandboxServer& server() { return *server_; }
  // Where the service keeps its state: servers/<id>/save.zip is a server's current save.
  std::filesystem::path data_dir() const { return dir_.path() / "sandbox"; }
  const std::string& base_address() const { return server_->info().base_address; }
  const std::string& token() const { return server_->info().demo_token; }
  std::vector<sandbox::RecordedRequest> requests() const { return server_->record().Since(0); }

  // The one recorded request to `endpoint` (a fault name such as "verify"); fails otherwise.
  sandbox::RecordedRequest Only(const std::string& endpoint) const {
    std::vector<sandbox::RecordedRequest> found;
    for (auto& request : requests()) {
      if (request.endpoint == endpoint)
        found.push_back(request);
    }
    EXPECT_EQ(found.size(), 1u) << "requests to " << endpoint;
    return found.empty() ? sandbox::RecordedRequest() : found.front();
  }

 private:
  test_support::ScopedTempDir dir_;
  std::unique_ptr<sandbox::SandboxServer> server_;
};

// The header lines of `request` from `first` on, `count` of them (fewer when the request has
// fewer); empty when no line equals `first`.
inline std::vector<std::string> LinesFrom(const sandbox::RecordedRequest& request,
                                          const std::string& first, size_t count) {
  const auto& lines = request.header_lines;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == first) {
      size_t end = std::min(lines.size(), i + count);
      return std::vector<std::string>(lines.begin() + i, lines.begin() + end);
    }
  }
  return {};
}

// True when some header line of `request` begins with `prefix` (compared without case).
inline bool HasHeaderLine(const sandbox::RecordedRequest& request, const std::string& prefix) {
  for (const std::string& line : request.header_lines) {
    if (line.size() >= prefix.size() &&
        strncasecmp(line.c_str(), prefix.c_str(), prefix.size()) == 0)
      return true;
  }
  return false;
}

}  // namespace request_test
