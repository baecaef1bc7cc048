#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// The process's command line, parsed once at start and read-only afterwards (so readable from
// every thread).
//
// The first argument is the program. An argument that begins with "--", "-" or "/" and has more
// after the prefix is a switch: its name is the text after the prefix up to the first "=", its
// value the text after that "=" (empty without one). Names are compared without regard to ASCII
// letter case; a repeated switch keeps its last value. After an argument that is exactly "--",
// nothing more is a switch.
class CommandLine {
 public:
  CommandLine() = default;
  explicit CommandLine(const std::vector<std::string>& argv);

  // Parses the process's arguments (ProcessArguments below); call once, on the main thread,
  // before other threads exist, with what main received.
  static void Init(int argc, const char* const* argv);
  // The process's command line (empty before Init).
  static const CommandLine& ForCurrentProcess();

  bool HasSwitch(std::string_view name) const;
  // The switch's value, or empty when it is absent or has none.
  std::string GetSwitchValue(std::string_view name) const;
  // As GetSwitchValue, but a value holding a non-ASCII byte counts as empty.
  std::string GetSwitchValueASCII(std::string_view name) const;

  const std::string& program() const { return program_; }
  // The switches' names, in lower case and name order.
  std::vector<std::string> switch_names() const;
  // Arguments that are not switches, in order.
  const std::vector<std::string>& args() const { return args_; }

 private:
  std::string program_;
  std::map<std::string, std::string> switches_;  // lower-case name -> value
  std::vector<std::string> args_;
};

// The process's arguments in UTF-8, the program first. On POSIX that is main's `argv`; on Windows
// it is the process's UTF-16 command line (GetCommandLineW) split by the Windows rules, and
// `argc` and `argv` are not used.
std::vector<std::string> ProcessArguments(int argc, const char* const* argv);

}  // namespace base
