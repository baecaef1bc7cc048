#pragma once

#include <httplib.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/testcertificateauthority.h"

namespace test_support {

// One request as a test server's handler saw it.
struct RecordedRequest {
  std::string method;
  std::string path;
  std::string body;                     // empty for multipart forms (see `files`)
  httplib::Headers headers;             // names compare without case; repeated names kept
  httplib::Params params;               // query string and url-encoded form fields
  httplib::MultipartFormDataMap files;  // multipart parts by name

  bool HasHeader(const std::string& name) const { return headers.count(name) > 0; }
  size_t HeaderCount(const std::string& name) const { return headers.count(name); }
  // The first value of `name`, or empty.
  std::string Header(const std::string& name) const;
};

// A real HTTPS server (cpp-httplib over OpenSSL) on 127.0.0.1 and a free port, for tests. Register
// handlers, then Start(); every request that reaches a handler is recorded before the handler
// runs. Reach it as Url("/path") ("https://localhost:<port>/path"); the certificate must name
// localhost (and 127.0.0.1 for Url(path, false)).
class TestTlsServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  explicit TestTlsServer(const ServerCertificate& certificate);
  ~TestTlsServer();  // stops the server
  TestTlsServer(const TestTlsServer&) = delete;
  TestTlsServer& operator=(const TestTlsServer&) = delete;

  // `pattern` is cpp-httplib's regular expression for the path.
  void Get(const std::string& pattern, Handler handler);
  void Post(const std::string& pattern, Handler handler);
  void Put(const std::string& pattern, Handler handler);
  void Delete(const std::string& pattern, Handler handler);

  // Binds to `address` (a loopback address such as 127.0.0.2 for a second host) and starts
  // serving. False when the certificate could not be loaded or nothing could be bound.
  bool Start(const std::string& address = "127.0.0.1");
  // Stops serving and waits for the server's threads. Handlers that block must be released first.
  void Stop();

  int port() const { return port_; }
  // "https://localhost:<port>" + path, or with the bound address when `by_name` is false.
  std::string Url(const std::string& path, bool by_name = true) const;

  std::vector<RecordedRequest> requests() const;
  // The recorded requests whose path is `path`.
  std::vector<RecordedRequest> RequestsTo(const std::string& path) const;
  void ClearRequests();

  // For settings that the helpers above do not cover (before Start()).
  httplib::Server& server() { return server_; }

 private:
  httplib::Server::Handler Recording(Handler handler);

  httplib::SSLServer server_;
  std::string address_;
  int port_ = -1;
  std::thread thread_;
  mutable std::mutex lock_;
  std::vector<RecordedRequest> requests_;
};

// A TCP socket on 127.0.0.1 that listens and never accepts: the kernel completes the TCP
// handshake, and then nothing ever answers (a TLS handshake stalls).
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  // -1 when no socket could be set up.
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = -1;
};

}  // namespace test_support
