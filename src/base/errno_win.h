#pragma once

#include <cstdint>

namespace base {

// The C library's nearest errno value for a Windows error code (GetLastError), so that the Windows
// files keep the shared headers' "errno says why" contracts. EIO for codes without a closer match.
int ErrnoFromWindowsError(uint32_t error);

// Sets errno from the calling thread's last Windows error.
void SetErrnoFromLastError();

}  // namespace base
