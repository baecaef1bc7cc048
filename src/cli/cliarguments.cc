/*
 * Parses the argument vector into CliArguments by matching each "--name" argument against a fixed
 * table of options, which says whether the name sets a bool member or a string member through a
 * member pointer. Parse walks argv once from index 1, collects everything else as words and stops
 * at the first error.
 */
#include "cli/cliarguments.h"

namespace {

enum class OptionKind { kFlag, kValue };

struct OptionSpec {
  const char* name;
  OptionKind kind;
  bool CliArguments::*flag;
  std::string CliArguments::*value;
};

// Each flag entry fills only `flag` and each value entry only `value`; Parse dereferences the one
// that the entry's kind selects.
const OptionSpec kOptions[] = {
    {"test-environment", OptionKind::kFlag, &CliArguments::test_environment, nullptr},
    {"json", OptionKind::kFlag, &CliArguments::json, nullptr},
    {"yes", OptionKind::kFlag, &CliArguments::yes, nullptr},
    {"help", OptionKind::kFlag, &CliArguments::help, nullptr},
    {"version", OptionKind::kFlag, &CliArguments::version, nullptr},
    {"local", OptionKind::kFlag, &CliArguments::local, nullptr},
    {"proxy", OptionKind::kValue, nullptr, &CliArguments::proxy},
    {"preset", OptionKind::kValue, nullptr, &CliArguments::preset},
    {"file", OptionKind::kValue, nullptr, &CliArguments::file},
};

}  // namespace

// static
bool CliArguments::Parse(const std::vector<std::string>& argv, CliArguments* arguments,
                         std::string* error) {
  bool options_ended = false;
  // argv[0] is the program.
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& argument = argv[i];
    // An argument of two characters or fewer, such as "-", "--" or "/x", is never an option. "--"
    // itself switches every later argument to a word, and a later "--" is dropped rather than kept
    // as a word.
    if (options_ended || argument.size() <= 2 || argument.compare(0, 2, "--") != 0) {
      if (argument == "--") {
        options_ended = true;
        continue;
      }
      arguments->words.push_back(argument);
      continue;
    }
    size_t equals = argument.find('=');
    // The name runs from after "--" to before the first "=", so "--proxy=h:1=2" gives the name
    // "proxy" and the value "h:1=2".
    std::string name =
        argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    // Checked before the table lookup, so "--token" and "--token=x" both fail with this message,
    // and the value never appears in `error`.
    if (name == "token") {
      *error =
          "the token is never taken from the command line, where other users could read "
          "it: set QUILLOR_TOKEN or type it when asked";
      return false;
    }
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& candidate : kOptions) {
      if (name == candidate.name)
        spec = &candidate;
    }
    if (!spec) {
      *error = "unknown option --" + name;
      return false;
    }
    if (spec->kind == OptionKind::kFlag) {
      if (equals != std::string::npos) {
        *error = "--" + name + " takes no value";
        return false;
      }
      arguments->*(spec->flag) = true;
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < argv.size()) {
      value = argv[++i];
    }
    // Without "=", the next argument is taken whatever it looks like: "--file --json" sets file to
    // "--json". An empty value, as in "--proxy=" or a value option last on the line, is an error.
    if (value.empty()) {
      *error = "--" + name + " needs a value";
      return false;
    }
    arguments->*(spec->value) = value;
  }
  return true;
}
