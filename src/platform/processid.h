#pragma once

#include <cstdint>

namespace platform {

// A process id of either system (a pid on Linux, a process id on Windows); 0 names no process.
using ProcessId = int64_t;

}  // namespace platform
