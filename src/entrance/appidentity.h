#pragma once

// The program's identity and build-time settings.

// The build-time edition; nothing changes it at run time.
enum Edition {
  China = 0,
  Global = 1,
};

#ifndef QUILLOR_EDITION
#define QUILLOR_EDITION 1
#endif
inline constexpr Edition kEdition = static_cast<Edition>(QUILLOR_EDITION);

inline constexpr const char* kWindowTitle = "Palworld control panel";
inline constexpr const char* kWindowClassName = "MainWindow";
// The fixed part of the single-instance lock's name, shared by copies under other file names.
inline constexpr const char* kInstanceMutexName = "QuillorToolInstance";
// The switch table.
inline constexpr const char* kSwitchEnableTestEnvironment = "enable-test-environment";
inline constexpr const char* kSwitchEnableHttpProxy = "enable-http-proxy";
