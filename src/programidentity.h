#pragma once

// Who this program is: the build's edition, the window title and the command-line switches. Every
// layer that needs them includes this header; the edition comes from the build (the CMake cache
// variable QUILLOR_EDITION, handed down by the quillor_identity target) and nothing changes it at
// run time.

enum Edition {
  China = 0,
  Global = 1,
};

#ifndef QUILLOR_EDITION
#error "QUILLOR_EDITION must come from the build: link the quillor_identity target"
#endif
inline constexpr Edition kEdition = static_cast<Edition>(QUILLOR_EDITION);

inline constexpr const char* kWindowTitle = "Palworld control panel";

#ifndef QUILLOR_VERSION
#error "QUILLOR_VERSION must come from the build: link the quillor_identity target"
#endif
// The release, as the build's project version gives it ("1.0.0").
inline constexpr const char* kProgramVersion = QUILLOR_VERSION;

// The switch table.
inline constexpr const char* kSwitchEnableTestEnvironment = "enable-test-environment";
inline constexpr const char* kSwitchEnableHttpProxy = "enable-http-proxy";
// Tool switches: each makes the program print something and end, without a display.
inline constexpr const char* kSwitchDumpLayout = "dump-layout";
inline constexpr const char* kSwitchHelp = "help";
inline constexpr const char* kSwitchVersion = "version";

// Environment variables read only in the test environment (with kSwitchEnableTestEnvironment):
// the test service's base address, and a PEM file of extra trust anchors for it.
inline constexpr const char* kTestHostVariable = "QUILLOR_TEST_HOST";
inline constexpr const char* kExtraTrustAnchorsVariable = "QUILLOR_EXTRA_CA";
