/*
 * Test helpers that reach a server on the loopback interface in three ways. Perform runs one
 * libcurl HTTPS request and collects the status, the raw body and the header lines through the
 * Append and AppendHeader callbacks. RawTlsClient opens its own verified TLS session to send
 * arbitrary bytes and read back one HTTP/1.1 answer, while RawTcpClient holds a plain socket to
 * see whether the server drops it. Both raw clients connect through ConnectLoopback, wait against
 * a steady-clock deadline through WaitReadable, and own their socket until destruction.
 */
#include "testclient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>

namespace sandbox_test {
namespace {

// libcurl write callback: appends each body chunk unchanged, and returning size*count tells
// libcurl the whole chunk was taken.
size_t Append(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// libcurl passes one header line per call with its CRLF; stripping the CR/LF and dropping the
// blank line that ends the head leaves only non-empty lines, status lines included.
size_t AppendHeader(char* data, size_t size, size_t count, void* out) {
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.pop_back();
  if (!line.empty())
    static_cast<std::vector<std::string>*>(out)->push_back(line);
  return size * count;
}

// Returns -1 on any failure: a failed socket() already yields -1 and skips connect.
int ConnectLoopback(int port) {
  int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (sock >= 0 && ::connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    ::close(sock);
    return -1;
  }
  return sock;
}

// Returns false once the deadline has passed, so poll never gets a zero or negative timeout;
// otherwise it is true when data or a hangup arrives in the remaining milliseconds.
bool WaitReadable(int sock, std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  pollfd p{sock, POLLIN, 0};
  return left.count() > 0 && ::poll(&p, 1, static_cast<int>(left.count())) > 0;
}

}  // namespace

// Every failure leaves ssl_ null, which connected() reports; ctx_ and sock_ may still be set and
// are released by the destructor.
RawTlsClient::RawTlsClient(int port, const std::filesystem::path& ca_file) {
  sock_ = ConnectLoopback(port);
  ctx_ = SSL_CTX_new(TLS_client_method());
  if (sock_ < 0 || !ctx_ || SSL_CTX_load_verify_locations(ctx_, ca_file.c_str(), nullptr) != 1)
    return;
  SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
  SSL* ssl = SSL_new(ctx_);
  SSL_set_tlsext_host_name(ssl, "localhost");
  SSL_set1_host(ssl, "localhost");
  // The SSL object is freed here on failure because ssl_ never took ownership of it.
  if (SSL_set_fd(ssl, sock_) == 1 && SSL_connect(ssl) == 1)
    ssl_ = ssl;
  else
    SSL_free(ssl);
}

RawTlsClient::~RawTlsClient() {
  SSL_free(ssl_);
  SSL_CTX_free(ctx_);
  if (sock_ >= 0)
    ::close(sock_);
}

// Empty input returns false, and a write counts only when the whole buffer goes out in one
// SSL_write.
bool RawTlsClient::Send(std::string_view bytes) {
  return ssl_ && !bytes.empty() &&
         SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) ==
             static_cast<int>(bytes.size());
}

std::string RawTlsClient::ReadAnswer(int timeout_ms) {
  std::string answer;
  if (!ssl_)
    return answer;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // The answer is complete once the head's blank line is seen and the bytes after it reach
    // Content-Length (0 when absent). Example: head_end 40 and Content-Length 5 need 40+4+5 = 49
    // bytes.
    size_t head_end = answer.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      std::string head = answer.substr(0, head_end);
      size_t length = 0;
      size_t at = head.find("\r\nContent-Length:");
      if (at != std::string::npos)
        length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
      if (answer.size() >= head_end + 4 + length)
        return answer;
    }
    // Bytes already decrypted inside OpenSSL do not show on the socket, so poll is skipped while
    // SSL_pending reports any.
    if (SSL_pending(ssl_) == 0 && !WaitReadable(sock_, deadline))
      return answer;
    char chunk[4096];
    int n = SSL_read(ssl_, chunk, sizeof(chunk));
    if (n <= 0)
      return answer;
    answer.append(chunk, static_cast<size_t>(n));
  }
}

// atoi reads the code at offset 9, just past "HTTP/1.1 ", and stops at the following space.
int RawTlsClient::StatusOf(const std::string& answer) {
  if (answer.rfind("HTTP/1.1 ", 0) != 0)
    return 0;
  return std::atoi(answer.c_str() + 9);
}

RawTcpClient::RawTcpClient(int port) : sock_(ConnectLoopback(port)) {}

RawTcpClient::~RawTcpClient() {
  if (sock_ >= 0)
    ::close(sock_);
}

// MSG_NOSIGNAL makes a send to a closed peer fail instead of raising SIGPIPE; a partial send
// counts as failure.
bool RawTcpClient::Send(std::string_view bytes) {
  return sock_ >= 0 && ::send(sock_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                           static_cast<ssize_t>(bytes.size());
}

// Incoming data is read and discarded; recv giving 0 (orderly close) or an error (reset) means
// closed, and running out of time gives false.
bool RawTcpClient::WaitForClose(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (WaitReadable(sock_, deadline)) {
    char chunk[4096];
    if (::recv(sock_, chunk, sizeof(chunk), 0) <= 0)
      return true;
  }
  return false;
}

std::string Reply::Header(const std::string& name) const {
  for (const std::string& line : headers) {
    size_t colon = line.find(':');
    // The colon must sit right after the name, so a prefix such as "Content" does not match
    // "Content-Length"; absent and empty values both give "".
    if (colon == name.size() && strncasecmp(line.c_str(), name.c_str(), colon) == 0) {
      size_t start = line.find_first_not_of(' ', colon + 1);
      return start == std::string::npos ? "" : line.substr(start);
    }
  }
  return {};
}

Reply Perform(const Call& call) {
  Reply reply;
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  for (const std::string& h : call.headers)
    headers = curl_slist_append(headers, h.c_str());
  // An empty Expect header keeps libcurl from sending Expect: 100-continue and waiting before the
  // body.
  headers = curl_slist_append(headers, "Expect:");
  curl_mime* mime = nullptr;
  curl_easy_setopt(curl, CURLOPT_URL, call.url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_CAINFO, call.ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, call.timeout_ms);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, AppendHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
  // A multipart part takes precedence, so body is ignored when both are set.
  if (call.part_data) {
    mime = curl_mime_init(curl);
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_name(part, call.part_name.c_str());
    curl_mime_data(part, call.part_data->data(), call.part_data->size());
    curl_mime_filename(part, call.part_filename.c_str());
    curl_mime_type(part, call.part_type.c_str());
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
  } else if (call.body) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, call.body->c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(call.body->size()));
  }
  // Other methods go out as a custom verb over whatever body was set; a bare POST gets an empty
  // body so libcurl still sends POST.
  if (call.method != "GET" && call.method != "POST")
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, call.method.c_str());
  else if (call.method == "POST" && !call.body && !call.part_data)
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
  reply.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_mime_free(mime);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return reply;
}

std::optional<std::string> Gunzip(const std::string& data) {
  if (data.size() < 2 || static_cast<unsigned char>(data[0]) != 0x1f ||
      static_cast<unsigned char>(data[1]) != 0x8b)
    return std::nullopt;
  z_stream zs{};
  // Window bits 15+16 make zlib expect a gzip wrapper.
  if (inflateInit2(&zs, 15 + 16) != Z_OK)
    return std::nullopt;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buffer[4096];
  int rc;
  // Only Z_STREAM_END counts as success, so truncated or corrupt input ends the loop and gives
  // nullopt.
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buffer);
    zs.avail_out = sizeof(buffer);
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buffer, sizeof(buffer) - zs.avail_out);
  } while (rc == Z_OK);
  inflateEnd(&zs);
  if (rc != Z_STREAM_END)
    return std::nullopt;
  return out;
}

}  // namespace sandbox_test
