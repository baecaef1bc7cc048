#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "base/atexitmanager.h"
#include "entrance/vantormainloop.h"

namespace base {
class CommandLine;
}
namespace platform {
class InstanceMessenger;
}
namespace ui {
class DesktopWindowHost;
class TimerService;
}  // namespace ui
class MainWindow;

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
  // user's state folder (Windows: %LOCALAPPDATA%\quillor), else ./debug.log.
  static void OpenLogFile();

  // VantorMainLoop::Delegate
  void EarlyInit() override;
  void MainLoopCreated() override {}
  void ThreadsCreated() override {}
  void PreMainLoopRun() override;
  void PostMainLoopRun() override {}
  void PreThreadsShutdown() override {}
  void PostThreadsShutdown() override;

  // VantorMainLoop::Dispatcher. The window system's event (a GdkEvent, a Windows MSG) goes to
  // the toolkit: the window host's own handling of it, then the platform's dispatch.
  bool Dispatch(void* native_event) override;

 private:
  // ---- per platform (processstarter_gtk.cc, processstarter_win.cc)
  // Where the log may go, in order.
  static std::vector<std::filesystem::path> LogFileCandidates();
  // What the desktop needs on the main thread for the run and after it: OLE on Windows.
  void InitDesktopForRun();
  void ShutdownDesktopAfterRun();
  // Routes the main loop's window-system events through Dispatch, and back to the toolkit.
  void InstallDispatcher();
  void RemoveDispatcher();

  // Constructed first and destroyed last: clean-ups of objects made on first use run here.
  base::AtExitManager at_exit_manager_;
  std::unique_ptr<ui::TimerService> timers_;
  std::unique_ptr<MainWindow> main_window_;
  std::unique_ptr<ui::DesktopWindowHost> window_host_;
  std::unique_ptr<platform::InstanceMessenger> instance_messenger_;
};
