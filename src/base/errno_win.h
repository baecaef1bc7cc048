#pragma once

#include <cstdint>
#include <system_error>

namespace base {

// The C library's nearest errno value for a Windows error code (GetLastError), so that the Windows
// files keep the shared headers' "errno says why" contracts. EIO for codes without a closer match.
int ErrnoFromWindowsError(uint32_t error);

// Sets errno from the calling thread's last Windows error.
void SetErrnoFromLastError();

// The calling thread's last Windows error (GetLastError) as an error code of the system category,
// whose message() is the system's own text.
std::error_code LastErrorCode();

}  // namespace base
