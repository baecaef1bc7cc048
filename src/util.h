#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Small desktop helpers used by start-up and the window.

// Percent-encodes a request parameter: ASCII letters, digits and "-_.!~*'()" stay, every other
// byte (each byte of a multi-byte UTF-8 sequence too) becomes "%" and two upper-case hex digits.
// Stops at the first zero byte.
std::string EscapeUrlComponent(std::string_view text);

// The folder holding the running executable, without a trailing separator. Cached.
std::filesystem::path GetExeFolder();

// The user's data folder ($XDG_DATA_HOME, else ~/.local/share; on Windows the LocalLow known
// folder), created when missing; the program's working folder lives inside it. Cached: a second
// call neither checks nor creates.
std::filesystem::path GetLocalLowFolder();

// The program's folder among the user's caches ($XDG_CACHE_HOME/quillor, else
// ~/.cache/quillor; on Windows quillor\cache in the local application data); empty when the user
// has no home. Not created here.
std::filesystem::path GetUserCacheFolder();

// Result codes of OpenUrl: greater than this means success.
inline constexpr int kOpenUrlSuccessThreshold = 32;

// Opens a web address with the desktop's default handler, falling back to "xdg-open" (started
// with an argument vector, never through a shell); on Windows with ShellExecuteW, falling back to
// "iexplore.exe" with the address as its one argument. Returns a code greater than 32 on success;
// on failure logs a WARNING and returns the failure code.
int OpenUrl(const std::string& url);
