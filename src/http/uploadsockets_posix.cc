#include <sys/ioctl.h>
#include <unistd.h>

#include "http/uploadsockets.h"

#if defined(__linux__)
#include <linux/sockios.h>
#endif

// Linux tells a socket's unacknowledged bytes, so the send buffer keeps the size the kernel tunes
// it to, and a fast line stays fast.
void UploadSockets::PrepareSocket(curl_socket_t) {}

int UploadSockets::CloseSocket(curl_socket_t socket) { return ::close(socket); }

int64_t UploadSockets::QueuedBytes(curl_socket_t socket) {
#if defined(SIOCOUTQ)
  int queued = 0;
  if (::ioctl(socket, SIOCOUTQ, &queued) == 0 && queued >= 0)
    return queued;
#endif
  return -1;
}
