/*
 * Parses an argument list into program, switches and plain arguments, and keeps the process's
 * parsed list in a global that Init sets and ForCurrentProcess reads. Switch names are lowered
 * when stored and on each lookup, so lookups ignore ASCII case.
 */
#include "base/commandline.h"

#include <algorithm>
#include <memory>

#include "base/stringutil.h"

namespace base {
namespace {

std::unique_ptr<CommandLine> g_current;

// Length of the switch prefix of `arg`, or 0 when it is not a switch.
size_t SwitchPrefixLength(std::string_view arg) {
  // "--" is tried before "-", so "--x" has a two-character prefix; a bare "-" or "/" is no switch.
  for (std::string_view prefix : {"--", "-", "/"}) {
    if (arg.size() > prefix.size() && arg.substr(0, prefix.size()) == prefix)
      return prefix.size();
  }
  return 0;
}

}  // namespace

CommandLine::CommandLine(const std::vector<std::string>& argv) {
  if (argv.empty())
    return;
  program_ = argv[0];
  bool switches_ended = false;
  for (size_t i = 1; i < argv.size(); ++i) {
    std::string_view arg = argv[i];
    if (!switches_ended && arg == "--") {
      switches_ended = true;
      continue;
    }
    size_t prefix = switches_ended ? 0 : SwitchPrefixLength(arg);
    if (prefix == 0) {
      args_.emplace_back(arg);
      continue;
    }
    // For example, "--Level=3" gives body "Level=3", name "level" and value "3"; "-v" gives name
    // "v" and an empty value.
    std::string_view body = arg.substr(prefix);
    size_t equals = body.find('=');
    std::string name = base::ToLowerASCII(body.substr(0, equals));
    std::string value =
        equals == std::string_view::npos ? "" : std::string(body.substr(equals + 1));
    switches_[name] = std::move(value);
  }
}

void CommandLine::Init(int argc, const char* const* argv) {
  g_current = std::make_unique<CommandLine>(ProcessArguments(argc, argv));
}

const CommandLine& CommandLine::ForCurrentProcess() {
  // Before Init, readers get this empty line rather than a null one.
  static const CommandLine empty;
  return g_current ? *g_current : empty;
}

bool CommandLine::HasSwitch(std::string_view name) const {
  return switches_.count(base::ToLowerASCII(name)) != 0;
}

std::string CommandLine::GetSwitchValue(std::string_view name) const {
  auto it = switches_.find(base::ToLowerASCII(name));
  return it == switches_.end() ? std::string() : it->second;
}

std::string CommandLine::GetSwitchValueASCII(std::string_view name) const {
  std::string value = GetSwitchValue(name);
  // Through unsigned char, bytes 0x80 and above compare as large rather than negative.
  bool is_ascii = std::all_of(value.begin(), value.end(), [](unsigned char c) { return c < 0x80; });
  return is_ascii ? value : std::string();
}

std::vector<std::string> CommandLine::switch_names() const {
  std::vector<std::string> names;
  for (const auto& [name, value] : switches_)
    names.push_back(name);
  return names;
}

}  // namespace base
