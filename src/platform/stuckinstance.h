#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace platform {

// Ends a stuck instance. The process `pid` is touched only when it is not this process, runs as
// this user, and its executable's file name equals `executable_name`. It is asked to end
// (SIGTERM) and, when it has not ended within `grace`, killed (SIGKILL). The signals go through a
// process descriptor opened before the checks, so a pid reused meanwhile is never signalled.
// Logs "terminated a stuck instance" and returns true when it was signalled.
bool TerminateStuckInstance(pid_t pid, const std::string& executable_name,
                            std::chrono::milliseconds grace);

// The file name of the running executable ("quillor"), or empty.
std::string CurrentExecutableName();

}  // namespace platform
