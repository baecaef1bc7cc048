#pragma once

#include <memory>

#include "base/atexitmanager.h"
#include "entrance/vantormainloop.h"

namespace base {
class CommandLine;
}
namespace platform {
class InstanceMessenger;
}
class StartupWindow;

// The test environment's extra trust anchors. Only with the switch "enable-test-environment" is
// the PEM file named by QUILLOR_EXTRA_CA added to the transfer layer's anchors (a file that cannot
// be used is logged and ignored); without it the variable is not read, so that whoever can set
// the environment cannot make the program trust a certificate for the production host. True when
// anchors were added.
bool AddTestEnvironmentTrustAnchors(const base::CommandLine& command_line);

// The program's work at the fixed points of the run: the log file and proxy switch first, the
// window right before the main loop, the toolkit's clean-up last. Also sees every window-system
// event before the toolkit.
class ProcessStarter : public VantorMainLoop::Delegate, public VantorMainLoop::Dispatcher {
 public:
  ProcessStarter();
  ~ProcessStarter();
  ProcessStarter(const ProcessStarter&) = delete;
  ProcessStarter& operator=(const ProcessStarter&) = delete;

  // Opens the program's log file: beside the executable when that folder is writable, else the
  // user's state folder, else ./debug.log.
  static void OpenLogFile();

  // VantorMainLoop::Delegate
  void EarlyInit() override;
  void MainLoopCreated() override {}
  void ThreadsCreated() override {}
  void PreMainLoopRun() override;
  void PostMainLoopRun() override {}
  void PreThreadsShutdown() override {}
  void PostThreadsShutdown() override;

  // VantorMainLoop::Dispatcher
  bool Dispatch(void* native_event) override;

 private:
  // Constructed first and destroyed last: clean-ups of objects made on first use run here.
  base::AtExitManager at_exit_manager_;
  std::unique_ptr<StartupWindow> main_window_;
  std::unique_ptr<platform::InstanceMessenger> instance_messenger_;
};
