#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct rusage;

namespace test_support {

// Removes the proxy variables that libcurl honours (http_proxy, https_proxy, all_proxy, no_proxy
// in both cases), so that loopback tests reach their servers directly. POSIX only.
void ClearProxyEnvironment();

// Ignores SIGPIPE for the process: a server writing to a peer that went away gets an error instead.
// POSIX only.
void IgnoreSigpipe();

// `data` compressed in the gzip format (what a server sends with "Content-Encoding: gzip").
std::string GzipCompress(std::string_view data);

// A TCP port on 127.0.0.1 that was free a moment ago (for programs that take a port number). POSIX
// only.
int FreeLoopbackPort();

// The sanitizers' option variables of this process (ASAN_OPTIONS, LSAN_OPTIONS, UBSAN_OPTIONS,
// TSAN_OPTIONS) as "NAME=value" entries, for the environment of a program a test starts with an
// environment of its own: a sanitized child then reports as this process would.
std::vector<std::string> SanitizerEnvironment();

// Runs `command` through the shell and returns what it wrote to standard output; its wait status
// goes to `status` when given. POSIX only.
std::string RunCommand(const std::string& command, int* status = nullptr);

// Runs `args` (the program found on PATH) and waits for it: in `folder` when one is given, with
// standard output to `out_fd` when it is not -1. True when it exited with 0; its resource use
// (its own and its waited-for children's) goes to `usage` when given. POSIX only.
bool SpawnAndWait(std::vector<std::string> args, const std::filesystem::path& folder = {},
                  int out_fd = -1, rusage* usage = nullptr);

// Writes `contents` to `path`, replacing it. False on failure.
bool WriteFile(const std::filesystem::path& path, std::string_view contents);

}  // namespace test_support
