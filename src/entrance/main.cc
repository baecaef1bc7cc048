#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "base/commandline.h"
#include "base/logging.h"
#include "custom_control/customcontrols.h"
#include "entrance/desktopsession.h"
#include "entrance/processstarter.h"
#include "entrance/switchrules.h"
#include "entrance/vantormainloop.h"
#include "platform/instancelock.h"
#include "platform/instancemessenger.h"
#include "platform/stuckinstance.h"
#include "programidentity.h"
#include "resourceloader.h"
#include "serviceaddresses.h"
#include "tool_edit_pal_server/layoutdump.h"

namespace {

// How long, in all, a second instance tries to reach a running one that may still be starting,
// before it takes it to be stuck.
constexpr auto kRunningInstanceWait = std::chrono::milliseconds(3000);
// How long a stuck instance may take to end once asked, before it is killed.
constexpr auto kStuckInstanceGrace = std::chrono::milliseconds(500);

// Another instance holds the lock: bring its window to the front, or end it when it is stuck.
void RunSecondInstanceSteps(const platform::InstanceLock& lock, const std::string& exe_name) {
  if (platform::InstanceMessenger::SendWithin(
          lock.socket_path(), platform::kActivateInstanceMessage, kRunningInstanceWait))
    return;
  // Only this path writes to the log, which this process has not opened yet.
  ProcessStarter::OpenLogFile();
  LOG(WARNING) << "the running instance did not answer within " << kRunningInstanceWait.count()
               << " ms";
  platform::TerminateStuckInstance(platform::FindStuckInstance(lock, exe_name), exe_name,
                                   kStuckInstanceGrace);
}

constexpr char kHelpText[] =
    "Usage: quillor [OPTION...]\n"
    "Manage a rented Palworld dedicated server through the rental service's control API: sign in\n"
    "with the server's token, edit the world settings, restart the server, upload, roll back or\n"
    "delete its saves.\n"
    "\n"
    "  --enable-test-environment     send every request to the test service (QUILLOR_TEST_HOST)\n"
    "                                and also trust the certificates in QUILLOR_EXTRA_CA\n"
    "  --enable-http-proxy=HOST:PORT send every request through this HTTP proxy\n"
    "  --dump-layout[=PERCENT]       print where each named control of the window sits at this\n"
    "                                scale (100 to 200) and exit\n"
    "  --help                        show this text and exit\n"
    "  --version                     show the version and the service addresses in use, and\n"
    "                                exit\n"
    "\n";

// `--dump-layout[=PERCENT]`: prints the laid-out window (see layoutdump.h) and ends; needs no
// display and leaves a running instance alone.
int DumpLayout(const base::CommandLine& command_line) {
  std::optional<int> percent = DumpLayoutPercent(command_line);
  if (!percent) {
    std::fprintf(stderr, "quillor: --dump-layout takes a scale from 100 to 200 percent\n");
    return 2;
  }
  LoadSkinPackage();
  RegisterCustomControls();
  std::string error;
  if (!DumpWindowLayout(*percent, std::cout, &error)) {
    std::fprintf(stderr, "quillor: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

// The entry point on both systems: on Windows a GUI program's main (the command line comes from
// the process, see base::ProcessArguments). Returns 0 also when another instance runs.
int main(int argc, char** argv) {
  base::CommandLine::Init(argc, argv);
  const base::CommandLine& command_line = base::CommandLine::ForCurrentProcess();
  const bool prints = command_line.HasSwitch(kSwitchHelp) ||
                      command_line.HasSwitch(kSwitchVersion) ||
                      command_line.HasSwitch(kSwitchDumpLayout);
  for (const std::string& name : command_line.switch_names()) {
    if (!IsKnownSwitch(name)) {
      DesktopSession::ConnectConsoleOutput();
      std::fprintf(stderr, "quillor: unknown option --%s (quillor --help lists the options)\n",
                   name.c_str());
      return 2;
    }
  }
  if (prints)
    DesktopSession::ConnectConsoleOutput();
  if (command_line.HasSwitch(kSwitchHelp)) {
    std::fputs(kHelpText, stdout);
    std::fputs(DesktopSession::HelpNotes(), stdout);
    return 0;
  }
  if (command_line.HasSwitch(kSwitchVersion)) {
    std::printf("quillor %s\n", kProgramVersion);
    ServiceAddresses addresses = InstalledServiceAddresses();
    std::fputs(DescribeServiceAddresses(addresses).c_str(), stdout);
    for (const std::string& refusal : addresses.refusals)
      std::fprintf(stderr, "quillor: %s\n", refusal.c_str());
    return 0;
  }
  if (command_line.HasSwitch(kSwitchDumpLayout))
    return DumpLayout(command_line);
  std::string exe_name = platform::CurrentExecutableName();

  platform::InstanceLock instance_lock(platform::InstanceLock::DefaultFolder());
  if (!instance_lock.TryAcquire()) {
    RunSecondInstanceSteps(instance_lock, exe_name);
    return 0;
  }

  DesktopSession desktop;
  if (std::string error; !desktop.Open(&argc, &argv, &error)) {
    std::fprintf(stderr, "quillor: %s\n", error.c_str());
    return 1;
  }

  // Before any window whose layout names them.
  RegisterCustomControls();

  ProcessStarter process_starter;
  {
    VantorMainLoop main_loop(&process_starter);
    main_loop.set_dispatcher(&process_starter);
    main_loop.Run();
  }
  return 0;
}
