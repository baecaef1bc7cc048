#pragma once

#include <sys/types.h>

#include <string>

namespace test_support {

// A private X server for a test: Xvfb on the first free display, found through -displayfd,
// without a lock file or TCP. Stopped on destruction.
class XvfbServer {
 public:
  XvfbServer() = default;
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool Start(const std::string& screen = "640x480x24");
  // ":N", or empty before Start.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace test_support
