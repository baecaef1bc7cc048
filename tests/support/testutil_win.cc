#include "support/testutil.h"

#include <windows.h>
#include <winsock2.h>

#include <stdlib.h>

#include <cstdio>

namespace test_support {

void ClearProxyEnvironment() {
  // Names compare without case here: one removal covers both spellings.
  for (const wchar_t* name : {L"http_proxy", L"https_proxy", L"all_proxy", L"no_proxy"})
    _wputenv_s(name, L"");
}

// Windows has no SIGPIPE: a send to a peer that went away fails with an error anyway.
void IgnoreSigpipe() {}

int FreeLoopbackPort() {
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0)
    return -1;
  int port = -1;
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s != INVALID_SOCKET) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof(addr);
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      port = ntohs(addr.sin_port);
    }
    ::closesocket(s);
  }
  ::WSACleanup();
  return port;
}

std::string RunCommand(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = ::_popen(command.c_str(), "rb");
  if (!pipe) {
    if (status)
      *status = -1;
    return output;
  }
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    output.append(buffer, n);
  int result = ::_pclose(pipe);
  if (status)
    *status = result;
  return output;
}

}  // namespace test_support
