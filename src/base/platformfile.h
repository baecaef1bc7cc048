#pragma once

#include <cstdint>

namespace base {

// The system's handle of an open file: a descriptor on POSIX, a HANDLE on Windows (spelt void* so
// that windows.h stays out of shared headers). Only the platform's own files look inside it.
#if defined(_WIN32)
using PlatformFile = void*;
inline const PlatformFile kInvalidPlatformFile =
    reinterpret_cast<PlatformFile>(static_cast<intptr_t>(-1));  // INVALID_HANDLE_VALUE
#else
using PlatformFile = int;
inline constexpr PlatformFile kInvalidPlatformFile = -1;
#endif

// Permission bits for a new file (0600: the user's alone). Windows has no such bits and ignores
// them: a new file takes its folder's access list, which under the user's profile is the user's.
using FilePermissions = uint32_t;

// Closes `file`; false (errno says why) when the system reports an error.
bool ClosePlatformFile(PlatformFile file);

}  // namespace base
