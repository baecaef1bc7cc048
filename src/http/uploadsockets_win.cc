#include <winsock2.h>

#include "http/uploadsockets.h"

namespace {

// Winsock does not tell how much of a socket's send buffer the peer has yet to acknowledge. A
// buffer this small cannot hide a minute of an upload at the least rate the stall rule allows
// (1 KiB a second), so the bytes handed to it are close to the bytes the peer has taken. libcurl
// raises a socket's buffer to Winsock's ideal backlog as it sends; the bound must then be kept
// against that.
constexpr int kSendBufferBytes = 32 * 1024;

}  // namespace

void UploadSockets::PrepareSocket(curl_socket_t socket) {
  int size = kSendBufferBytes;
  ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&size), sizeof(size));
}

int UploadSockets::CloseSocket(curl_socket_t socket) { return ::closesocket(socket); }

int64_t UploadSockets::QueuedBytes(curl_socket_t) { return -1; }
