// quillor-cli: the control panel's operations from a terminal or a script.
#include <iostream>
#include <string>
#include <vector>

#include "base/atexitmanager.h"
#include "base/commandline.h"
#include "cli/cliarguments.h"
#include "cli/commandrunner.h"
#include "cli/console.h"
#include "cli/exitstatus.h"

int main(int argc, char** argv) {
  // Clean-ups of objects made on first use (the skin package's resources) run at its end.
  base::AtExitManager at_exit_manager;
  UseUTF8Console();
  std::vector<std::string> argv_copy = base::ProcessArguments(argc, argv);
  CliArguments arguments;
  std::string error;
  if (!CliArguments::Parse(argv_copy, &arguments, &error)) {
    std::cerr << "quillor-cli: " << error << " (quillor-cli --help lists the options)\n";
    return kExitUsageError;
  }
  return CommandRunner(std::move(arguments), std::cout, std::cerr).Run();
}
