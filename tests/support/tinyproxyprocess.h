#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

namespace test_support {

// A real tinyproxy on 127.0.0.1, started by a test with its own configuration and log in a folder
// of the test's, and stopped again on destruction. It accepts clients from 127.0.0.1 only and
// tunnels CONNECT to any port.
class TinyProxyProcess {
 public:
  // Null, with `error` set, when tinyproxy could not be started or did not come up.
  static std::unique_ptr<TinyProxyProcess> Start(const std::filesystem::path& folder,
                                                 std::string* error);
  ~TinyProxyProcess();
  TinyProxyProcess(const TinyProxyProcess&) = delete;
  TinyProxyProcess& operator=(const TinyProxyProcess&) = delete;

  int port() const { return port_; }
  // The proxy in libcurl's syntax: "127.0.0.1:<port>".
  std::string Address() const;
  // tinyproxy's log so far (it logs each CONNECT it serves).
  std::string ReadLog() const;

 private:
  TinyProxyProcess(pid_t pid, int port, std::filesystem::path log_file);

  pid_t pid_;
  int port_;
  std::filesystem::path log_file_;
};

}  // namespace test_support
