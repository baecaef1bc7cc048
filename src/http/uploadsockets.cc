/*
 * Tracks the connection sockets libcurl opens and closes for an upload, and sums their
 * unacknowledged send-queue bytes for the stall rule.
 */
#include "http/uploadsockets.h"

#include <algorithm>

int UploadSockets::OnOpened(void* self, curl_socket_t socket, curlsocktype purpose) {
  if (purpose == CURLSOCKTYPE_IPCXN) {
    PrepareSocket(socket);
    static_cast<UploadSockets*>(self)->open_.push_back(socket);
  }
  return CURL_SOCKOPT_OK;
}

int UploadSockets::OnClose(void* self, curl_socket_t socket) {
  std::vector<curl_socket_t>& open = static_cast<UploadSockets*>(self)->open_;
  open.erase(std::remove(open.begin(), open.end(), socket), open.end());
  return CloseSocket(socket);
}

int64_t UploadSockets::Unacknowledged() const {
  int64_t total = 0;
  for (curl_socket_t socket : open_) {
    const int64_t queued = QueuedBytes(socket);
    // One socket that cannot tell makes the whole sum unknown, so the caller counts sent bytes as
    // taken.
    if (queued < 0)
      return -1;
    total += queued;
  }
  return total;
}
