// ProcessStarter's GTK parts: the log's places on Linux and GDK's event handler.
#include <gtk/gtk.h>

#include <cstdlib>

#include "entrance/processstarter.h"
#include "util.h"

namespace {

// GDK's event handler while the dispatcher is installed: each event goes to Dispatch, whose result
// is dropped.
void DispatchGdkEvent(GdkEvent* event, gpointer data) {
  static_cast<VantorMainLoop::Dispatcher*>(data)->Dispatch(event);
}

void DispatchToToolkit(GdkEvent* event, gpointer) { gtk_main_do_event(event); }

}  // namespace

// static
std::vector<std::filesystem::path> ProcessStarter::LogFileCandidates() {
  std::vector<std::filesystem::path> candidates;
  if (auto exe_folder = GetExeFolder(); !exe_folder.empty())
    candidates.push_back(exe_folder / "uitool.log");
  std::filesystem::path state_home;
  // Only absolute paths count: an unset, empty or relative XDG_STATE_HOME falls back to
  // HOME/.local/state, and with neither the state folder is not a candidate.
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/')
    state_home = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home == '/')
    state_home = std::filesystem::path(home) / ".local" / "state";
  if (!state_home.empty())
    candidates.push_back(state_home / "quillor" / "uitool.log");
  candidates.emplace_back("debug.log");
  return candidates;
}

void ProcessStarter::InitDesktopForRun() {}

void ProcessStarter::ShutdownDesktopAfterRun() {}

void ProcessStarter::InstallDispatcher() {
  // Cast to the Dispatcher base before it becomes a gpointer, since ProcessStarter has two bases
  // and DispatchGdkEvent casts it back to Dispatcher*.
  gdk_event_handler_set(&DispatchGdkEvent, static_cast<Dispatcher*>(this), nullptr);
}

void ProcessStarter::RemoveDispatcher() {
  // Restores GTK's default handling so that GDK stops calling into this object once the loop is
  // over.
  gdk_event_handler_set(&DispatchToToolkit, nullptr, nullptr);
}

bool ProcessStarter::Dispatch(void* native_event) {
  // The toolkit has no message filters or accelerators of its own to apply first.
  gtk_main_do_event(static_cast<GdkEvent*>(native_event));
  return true;
}
