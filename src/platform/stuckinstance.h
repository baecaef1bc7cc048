#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

// Ends a stuck instance: the process `pid` is killed only when it is not this process, runs as
// this user, and its executable's file name equals `executable_name`. True when it was killed.
bool TerminateStuckInstance(pid_t pid, const std::string& executable_name);

// The file name of the running executable ("quillor"), or empty.
std::string CurrentExecutableName();

}  // namespace platform
