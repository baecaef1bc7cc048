// quillor-sandbox: a local stand-in of the rental service's control API (see README.md).

#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sandboxoptions.h"
#include "sandboxserver.h"

int main(int argc, char** argv) {
  // Drops the program name.
  std::vector<std::string> args(argv + 1, argv + argc);
  sandbox::SandboxOptions options;
  std::string error;
  if (!sandbox::ParseCommandLine(args, &options, &error)) {
    std::fprintf(stderr, "quillor-sandbox: %s\n\n%s", error.c_str(), sandbox::UsageText().c_str());
    // Bad usage exits with 2, distinct from the 1 of a server that could not start.
    return 2;
  }
  if (options.show_help) {
    std::fputs(sandbox::UsageText().c_str(), stdout);
    return 0;
  }

  // The serving threads inherit this mask; only the main thread takes the stop signals.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Blocking comes before Create and Start so no thread can take the signals; sigwait below then
  // receives them.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // A write to a socket the client closed then fails with an error instead of ending the process.
  signal(SIGPIPE, SIG_IGN);

  sandbox::SandboxServer::Options server_options;
  server_options.host = options.host;
  server_options.port = options.port;
  server_options.allow_non_loopback = options.allow_non_loopback;
  server_options.data_dir = options.data_dir;
  server_options.restart_seconds = options.restart_seconds;
  server_options.faults = options.faults;
  auto server = sandbox::SandboxServer::Create(server_options, &error);
  if (!server || !server->Start(&error)) {
    std::fprintf(stderr, "quillor-sandbox: %s\n", error.c_str());
    return 1;
  }
  const auto& info = server->info();
  std::printf("quillor-sandbox listening on %s\n", info.base_address.c_str());
  std::printf("CA certificate: %s\n", info.ca_cert.c_str());
  std::printf("Data folder: %s\n", options.data_dir.c_str());
  if (!info.demo_token.empty()) {
    // Shown once: only its hash is kept.
    std::printf("Demo token (shown only now, keep it): %s\n", info.demo_token.c_str());
  }
  std::printf(
      "Try the panel: QUILLOR_TEST_HOST=%s QUILLOR_EXTRA_CA=%s quillor "
      "--enable-test-environment\n",
      info.base_address.c_str(), info.ca_cert.c_str());
  // Flushed because a piped stdout is fully buffered and the process now only waits.
  std::fflush(stdout);

  int signal_number = 0;
  // Blocks until SIGINT or SIGTERM; which of the two arrived is not used.
  sigwait(&stop_signals, &signal_number);
  std::printf("quillor-sandbox stopping\n");
  std::fflush(stdout);
  // Stop runs on the main thread after the signal, before returning 0.
  server->Stop();
  return 0;
}
