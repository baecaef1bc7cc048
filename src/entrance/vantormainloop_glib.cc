// VantorMainLoop's quit signals on the GLib main loop.
#include <glib-unix.h>
#include <glib.h>

#include <csignal>

#include "base/logging.h"
#include "entrance/vantormainloop.h"

namespace {

gboolean OnQuitSignal(gpointer data) {
  LOG(INFO) << "signal received, quitting";
  static_cast<VantorMainLoop*>(data)->QuitMainLoop();
  // G_SOURCE_CONTINUE keeps the watch, so each further SIGINT or SIGTERM quits again until
  // StopWatchingQuitSignals removes it.
  return G_SOURCE_CONTINUE;
}

}  // namespace

void VantorMainLoop::WatchQuitSignals() {
  quit_signal_watches_[0] = g_unix_signal_add(SIGINT, OnQuitSignal, this);
  quit_signal_watches_[1] = g_unix_signal_add(SIGTERM, OnQuitSignal, this);
}

void VantorMainLoop::StopWatchingQuitSignals() {
  for (unsigned& watch : quit_signal_watches_) {
    if (watch)
      g_source_remove(watch);
    // Zeroed whether or not it was set, so a second call removes nothing twice.
    watch = 0;
  }
}
