#pragma once

#include <chrono>
#include <string>

#include "platform/processid.h"

namespace platform {

class InstanceLock;

// The process that holds `lock` while this one cannot take it, as far as it can be named, or 0:
// the pid the holder wrote into the lock file (Linux); the first process in the system's list,
// other than this one and running as this user, whose executable's file name is
// `executable_name` (Windows, whose mutex names no holder).
ProcessId FindStuckInstance(const InstanceLock& lock, const std::string& executable_name);

// Ends a stuck instance. The process `pid` is touched only when it is not this process, runs as
// this user, and its executable's file name equals `executable_name`. It is asked to end
// (SIGTERM) and, when it has not ended within `grace`, killed (SIGKILL). The signals go through a
// process descriptor opened before the checks, so a pid reused meanwhile is never signalled.
// Logs "terminated a stuck instance" and returns true when it was signalled.
bool TerminateStuckInstance(ProcessId pid, const std::string& executable_name,
                            std::chrono::milliseconds grace);

// The file name of the running executable ("quillor"), or empty.
std::string CurrentExecutableName();

}  // namespace platform
