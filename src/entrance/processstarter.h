#pragma once

#include <memory>

#include "base/atexitmanager.h"
#include "entrance/vantormainloop.h"

namespace platform {
class InstanceMessenger;
}
namespace ui {
class GtkWindowHost;
class TimerService;
}  // namespace ui
class MainWindow;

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

  // What the process returns: 1 when the window's layout could not be built, else 0.
  int exit_code() const { return exit_code_; }

 private:
  // Constructed first and destroyed last: clean-ups of objects made on first use run here.
  base::AtExitManager at_exit_manager_;
  std::unique_ptr<ui::TimerService> timers_;
  std::unique_ptr<MainWindow> main_window_;
  std::unique_ptr<ui::GtkWindowHost> window_host_;
  std::unique_ptr<platform::InstanceMessenger> instance_messenger_;
  int exit_code_ = 0;
};
