#include <glib.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>

#include "base/commandline.h"
#include "base/logging.h"
#include "custom_control/customcontrols.h"
#include "entrance/appidentity.h"
#include "entrance/processstarter.h"
#include "entrance/vantormainloop.h"
#include "platform/instancelock.h"
#include "platform/instancemessenger.h"
#include "platform/stuckinstance.h"

namespace {

// How long a second instance keeps trying to reach a running one that may still be starting,
// before it takes it to be stuck.
constexpr auto kRunningInstanceWait = std::chrono::milliseconds(3000);
constexpr auto kMessageTimeout = std::chrono::milliseconds(5000);

// Another instance holds the lock: bring its window to the front, or end it when it is stuck.
void RunSecondInstanceSteps(const platform::InstanceLock& lock, const std::string& exe_name) {
  auto deadline = std::chrono::steady_clock::now() + kRunningInstanceWait;
  for (;;) {
    if (platform::InstanceMessenger::Send(lock.socket_path(), platform::kActivateInstanceMessage,
                                          kMessageTimeout))
      return;
    if (std::chrono::steady_clock::now() >= deadline)
      break;
    g_usleep(100 * 1000);
  }
  platform::TerminateStuckInstance(lock.ReadHolderPid(), exe_name);
}

}  // namespace

int main(int argc, char** argv) {
  base::CommandLine::Init(argc, argv);
  std::string exe_name = platform::CurrentExecutableName();

  platform::InstanceLock instance_lock(platform::InstanceLock::DefaultFolder());
  if (!instance_lock.TryAcquire()) {
    RunSecondInstanceSteps(instance_lock, exe_name);
    return 0;
  }

  // The window never uses OpenGL; GTK would otherwise set it up at start (slow, memory).
  g_setenv("GDK_GL", "disable", TRUE);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "quillor: cannot open the display\n");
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
