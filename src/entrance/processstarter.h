#pragma once

#include <memory>

#include "base/atexitmanager.h"
#include "entrance/vantormainloop.h"

namespace platform {
class InstanceMessenger;
}
class StartupWindow;

// The program's work at the fixed points of the run: the log file and proxy switch first, the
// window right before the main loop, the toolkit's clean-up last. Also sees every window-system
// event before the toolkit.
class ProcessStarter : public VantorMainLoop::Delegate, public VantorMainLoop::Dispatcher {
 public:
  ProcessStarter();
  ~ProcessStarter();
  ProcessStarter(const ProcessStarter&) = delete;
  ProcessStarter& operator=(const ProcessStarter&) = delete;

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
