/*
 * Turns the sandbox's command-line arguments into a SandboxOptions, accepting both "--name value"
 * and "--name=value", and stops at the first bad argument with a message in `error`. After all
 * arguments are read, ParseCommandLine fills in the default data folder and refuses a non-loopback
 * host unless that was allowed. The loopback test, default folder and HTTPS base address are
 * separate helpers, and UsageText supplies the help text.
 */
#include "sandboxoptions.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstdlib>

namespace sandbox {
namespace {

// The whole text must be consumed, so "80x" fails at 'x'; "-1" and "65536" fail the range test. On
// failure `*port` keeps its old value.
bool ParsePort(const std::string& text, int* port) {
  int value = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > 65535)
    return false;
  *port = value;
  return true;
}

}  // namespace

// XDG_DATA_HOME counts only when it is an absolute path. With HOME unset or empty the result is
// /tmp/.local/share/quillor-sandbox.
std::filesystem::path DefaultDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/')
    return std::filesystem::path(xdg) / "quillor-sandbox";
  const char* home = std::getenv("HOME");
  std::filesystem::path base = (home && *home) ? std::filesystem::path(home) : "/tmp";
  return base / ".local" / "share" / "quillor-sandbox";
}

bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost")
    return true;
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1)
    return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1)
    return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

std::string BaseAddress(const std::string& host, int port) {
  std::string shown = host;
  // The certificate names localhost; 127.0.0.1 is what localhost resolves to.
  if (host == "127.0.0.1")
    shown = "localhost";
  else if (host.find(':') != std::string::npos)
    shown = "[" + host + "]";
  return "https://" + shown + ":" + std::to_string(port) + "/";
}

bool ParseCommandLine(const std::vector<std::string>& args, SandboxOptions* options,
                      std::string* error) {
  // With an '=', the value is whatever follows the first one, so "--host=" yields an empty value.
  // Otherwise the next argument is consumed and `i` is advanced so the loop skips it.
  auto value_of = [&](size_t& i, const std::string& arg, std::string* value) {
    size_t eq = arg.find('=');
    if (eq != std::string::npos) {
      *value = arg.substr(eq + 1);
      return true;
    }
    if (i + 1 >= args.size()) {
      *error = "missing value for " + arg;
      return false;
    }
    *value = args[++i];
    return true;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The name stops at '=', so a flag written as "--help=x" still counts as --help and its value
    // is ignored.
    std::string name = arg.substr(0, arg.find('='));
    std::string value;
    if (name == "--help" || name == "-h") {
      options->show_help = true;
    } else if (name == "--allow-non-loopback") {
      options->allow_non_loopback = true;
    } else if (name == "--host") {
      if (!value_of(i, arg, &value))
        return false;
      options->host = value;
    } else if (name == "--port") {
      if (!value_of(i, arg, &value))
        return false;
      if (!ParsePort(value, &options->port)) {
        *error = "bad port: " + value;
        return false;
      }
    } else if (name == "--data-dir") {
      if (!value_of(i, arg, &value))
        return false;
      options->data_dir = value;
    } else if (name == "--restart-seconds") {
      if (!value_of(i, arg, &value))
        return false;
      int seconds = -1;
      // An out-of-range number fails here through `ec`; there is no other upper bound.
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
      if (ec != std::errc() || end != value.data() + value.size() || seconds < 0) {
        *error = "bad restart time: " + value;
        return false;
      }
      options->restart_seconds = seconds;
    } else if (name == "--fault") {
      if (!value_of(i, arg, &value))
        return false;
      // Repeated --fault values accumulate as raw strings; this code does not check their syntax.
      options->faults.push_back(value);
    } else {
      *error = "unknown option: " + arg;
      return false;
    }
  }
  // Applied after the loop, so an explicit --data-dir wins wherever it appears.
  if (options->data_dir.empty())
    options->data_dir = DefaultDataFolder();
  if (options->host.empty()) {
    *error = "empty host";
    return false;
  }
  // Checked only after all arguments, so --allow-non-loopback may come before or after --host.
  if (!IsLoopbackHost(options->host) && !options->allow_non_loopback) {
    *error = "refusing to listen on " + options->host +
             ", which is not a loopback address; pass --allow-non-loopback to do it anyway";
    return false;
  }
  return true;
}

std::string UsageText() {
  return "Usage: quillor-sandbox [options]\n"
         "A local stand-in of the rental service's control API over HTTPS.\n"
         "\n"
         "  --host HOST             address to listen on (default 127.0.0.1; loopback only)\n"
         "  --port PORT             port to listen on (default 47443; 0 picks a free one)\n"
         "  --data-dir DIR          state, certificates and request record\n"
         "                          (default $XDG_DATA_HOME/quillor-sandbox)\n"
         "  --allow-non-loopback    allow a host that is not a loopback address\n"
         "  --restart-seconds N     how long a server restarts (default 60)\n"
         "  --fault SPEC            inject a fault, e.g. reboot:status=500,body=html\n"
         "                          (see README.md; may be repeated)\n"
         "  --help                  this text\n";
}

}  // namespace sandbox
