/*
 * Wraps a cpp-httplib SSL server for tests. Each route registered through Get, Post, Put or Delete
 * is wrapped by Recording, which appends a RecordedRequest under lock_ and then calls the test's
 * handler. Start binds a port and runs the accept loop on thread_; Stop ends the loop and joins
 * the thread, and the destructor calls Stop. Server threads and the test thread share requests_,
 * so every read and write of it takes lock_, and readers get copies.
 */
#include "support/testtlsserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "support/testutil.h"

namespace test_support {

// Returns an empty string both for a missing header and for one present with an empty value;
// HasHeader tells the two apart.
std::string RecordedRequest::Header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

TestTlsServer::TestTlsServer(const ServerCertificate& certificate)
    : server_(certificate.certificate_file.c_str(), certificate.private_key_file.c_str()) {
  // Small answers otherwise wait for the peer's delayed acknowledgement.
  server_.set_tcp_nodelay(true);
}

TestTlsServer::~TestTlsServer() { Stop(); }

httplib::Server::Handler TestTlsServer::Recording(Handler handler) {
  return [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    // The record is stored before the handler runs, so a handler that blocks or throws still
    // leaves its request recorded.
    RecordedRequest record{req.method, req.path, req.body, req.headers, req.params, req.files};
    {
      std::lock_guard<std::mutex> lock(lock_);
      requests_.push_back(std::move(record));
    }
    handler(req, res);
  };
}

void TestTlsServer::Get(const std::string& pattern, Handler handler) {
  server_.Get(pattern, Recording(std::move(handler)));
}

void TestTlsServer::Post(const std::string& pattern, Handler handler) {
  server_.Post(pattern, Recording(std::move(handler)));
}

void TestTlsServer::Put(const std::string& pattern, Handler handler) {
  server_.Put(pattern, Recording(std::move(handler)));
}

void TestTlsServer::Delete(const std::string& pattern, Handler handler) {
  server_.Delete(pattern, Recording(std::move(handler)));
}

bool TestTlsServer::Start(const std::string& address) {
  // A second Start while already serving returns true without binding again.
  if (thread_.joinable())
    return true;
  if (!server_.is_valid())
    return false;
  // A peer that drops the connection must not end the test process.
  IgnoreSigpipe();
  address_ = address;
  // bind_to_any_port picks a free port on address_ and returns it; a value of zero or below counts
  // as failure.
  port_ = server_.bind_to_any_port(address_);
  if (port_ <= 0)
    return false;
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // stop() only takes effect once the accept loop runs; the socket already listens, so clients
  // may connect meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_.is_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // False when the loop has not started within 10 seconds; the thread is then still joinable, so
  // Stop still ends it.
  return server_.is_running();
}

void TestTlsServer::Stop() {
  // Nothing to do if Start never launched the thread or Stop already joined it.
  if (!thread_.joinable())
    return;
  server_.stop();
  thread_.join();
}

std::string TestTlsServer::Url(const std::string& path, bool by_name) const {
  return "https://" + (by_name ? std::string("localhost") : address_) + ":" +
         std::to_string(port_) + path;
}

// Returns a copy taken under the lock, so the test can inspect it while handlers keep appending.
std::vector<RecordedRequest> TestTlsServer::requests() const {
  std::lock_guard<std::mutex> lock(lock_);
  return requests_;
}

std::vector<RecordedRequest> TestTlsServer::RequestsTo(const std::string& path) const {
  std::lock_guard<std::mutex> lock(lock_);
  std::vector<RecordedRequest> matching;
  for (const RecordedRequest& request : requests_) {
    if (request.path == path)
      matching.push_back(request);
  }
  return matching;
}

void TestTlsServer::ClearRequests() {
  std::lock_guard<std::mutex> lock(lock_);
  requests_.clear();
}

SilentListener::SilentListener() {
  // On any failure below, port_ stays -1; a socket that was created stays in fd_, and the
  // destructor closes it.
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0)
    return;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof(addr);
  // Port 0 lets the kernel choose a port, and getsockname reads the chosen one back. The backlog
  // of 16 bounds how many connections the kernel completes without an accept.
  if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd_, 16) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return;
  }
  port_ = ntohs(addr.sin_port);
}

SilentListener::~SilentListener() {
  if (fd_ >= 0)
    close(fd_);
}

}  // namespace test_support
