#include "base/threadname.h"

#include <pthread.h>
#include <unistd.h>

namespace base {
namespace {
thread_local std::string g_thread_name;
}

void SetCurrentThreadName(const std::string& name) {
  g_thread_name = name;
  // The main thread's system name is the process's name, which ps, pidof and system monitors
  // show: it keeps the executable's name.
  if (::gettid() == ::getpid())
    return;
  // The kernel keeps 15 bytes and a terminator; longer names are refused, so cut them.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

const std::string& GetCurrentThreadName() { return g_thread_name; }

}  // namespace base
