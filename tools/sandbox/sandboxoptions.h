#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace sandbox {

inline constexpr int kDefaultPort = 47443;
inline constexpr const char* kDefaultHost = "127.0.0.1";
inline constexpr int kDefaultRestartSeconds = 60;

// What the command line of quillor-sandbox asks for.
struct SandboxOptions {
  std::string host = kDefaultHost;
  int port = kDefaultPort;  // 0: any free port
  std::filesystem::path data_dir;
  bool allow_non_loopback = false;
  int restart_seconds = kDefaultRestartSeconds;
  // --fault values, as given ("endpoint:key=value,...").
  std::vector<std::string> faults;
  bool show_help = false;
};

// The data folder used when none is given: $XDG_DATA_HOME/quillor-sandbox, else
// ~/.local/share/quillor-sandbox.
std::filesystem::path DefaultDataFolder();

// True for "localhost", any 127.0.0.0/8 address and ::1.
bool IsLoopbackHost(const std::string& host);

// Parses argv[1..]. False with `error` filled on an unknown option, a bad value, or a
// non-loopback host without --allow-non-loopback.
bool ParseCommandLine(const std::vector<std::string>& args, SandboxOptions* options,
                      std::string* error);

// The base address clients use, ending in a slash (https://localhost:47443/).
std::string BaseAddress(const std::string& host, int port);

std::string UsageText();

}  // namespace sandbox
