#pragma once

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sandbox_test {

// One HTTPS call made with libcurl, verifying the server against `ca_file`.
struct Call {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // sent in this order, exactly as written
  std::optional<std::string> body;   // form body (POST/DELETE)
  // A multipart upload: one part with this name, file name, type and contents.
  std::optional<std::string> part_data;
  std::string part_name = "file";
  std::string part_filename = "PalSavedInfo.zip";
  std::string part_type = "application/zip";
  std::filesystem::path ca_file;
  long timeout_ms = 15000;
};

struct Reply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;                  // as received, not decoded
  std::vector<std::string> headers;  // response header lines
  std::string Header(const std::string& name) const;
};

Reply Perform(const Call& call);

// A TLS connection to 127.0.0.1 that sends bytes exactly as given: what libcurl would not send
// (malformed header lines, a head without its body, a request one byte at a time).
class RawTlsClient {
 public:
  // Connects and completes the TLS handshake, verifying the server against `ca_file`.
  RawTlsClient(int port, const std::filesystem::path& ca_file);
  ~RawTlsClient();
  RawTlsClient(const RawTlsClient&) = delete;
  RawTlsClient& operator=(const RawTlsClient&) = delete;

  bool connected() const { return ssl_ != nullptr; }
  bool Send(std::string_view bytes);
  // Reads one answer: its head and a Content-Length body, or what came until the server closed
  // the connection or `timeout_ms` passed. Empty when nothing came.
  std::string ReadAnswer(int timeout_ms = 15000);
  // The status of an answer read by ReadAnswer; 0 when it has none.
  static int StatusOf(const std::string& answer);

 private:
  int sock_ = -1;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
};

// A plain TCP connection to 127.0.0.1 (no TLS): for clients that stall before the handshake.
class RawTcpClient {
 public:
  explicit RawTcpClient(int port);
  ~RawTcpClient();
  RawTcpClient(const RawTcpClient&) = delete;
  RawTcpClient& operator=(const RawTcpClient&) = delete;

  bool connected() const { return sock_ >= 0; }
  bool Send(std::string_view bytes);
  // True when the server closed the connection (or reset it) within `timeout_ms`.
  bool WaitForClose(int timeout_ms = 15000);

 private:
  int sock_ = -1;
};

// Inflates a gzip body; nothing when it is not gzip.
std::optional<std::string> Gunzip(const std::string& data);

}  // namespace sandbox_test
