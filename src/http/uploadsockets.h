#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <vector>

// The sockets an upload's connections run on, so that its stall rule can tell how much of what
// was written the peer has taken: bytes handed to the operating system may sit in the socket's
// send queue for minutes on a slow line.
//
// libcurl reports each socket it makes (CURLOPT_SOCKOPTFUNCTION) and hands each back to be closed
// (CURLOPT_CLOSESOCKETFUNCTION), so the open ones are known, also while a second address is tried
// or a redirect opens another connection. Used on the transferring thread only.
class UploadSockets {
 public:
  UploadSockets() = default;
  UploadSockets(const UploadSockets&) = delete;
  UploadSockets& operator=(const UploadSockets&) = delete;

  // libcurl's hooks, with a pointer to an UploadSockets as their data.
  static int OnOpened(void* self, curl_socket_t socket, curlsocktype purpose);
  static int OnClose(void* self, curl_socket_t socket);

  // Bytes written to the open sockets that their peers have not acknowledged yet; -1 where the
  // platform cannot tell (its send buffers are bounded instead, see PrepareSocket).
  int64_t Unacknowledged() const;

 private:
  // Per platform (uploadsockets_posix.cc, uploadsockets_win.cc).
  static void PrepareSocket(curl_socket_t socket);
  static int CloseSocket(curl_socket_t socket);
  // The socket's unacknowledged bytes, or -1.
  static int64_t QueuedBytes(curl_socket_t socket);

  std::vector<curl_socket_t> open_;
};
