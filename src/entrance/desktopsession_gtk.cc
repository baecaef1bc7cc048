/*
 * Connects GTK for the run: Open turns off GL, lets gtk_init_check take GTK's own options out of
 * main's arguments, and marks the session open, while teardown and console output need nothing
 * here.
 */
#include "entrance/desktopsession.h"

#include <glib.h>
#include <gtk/gtk.h>

DesktopSession::DesktopSession() = default;

DesktopSession::~DesktopSession() = default;

bool DesktopSession::Open(int* argc, char*** argv, std::string* error) {
  // The window never uses OpenGL; GTK would otherwise set it up at start (slow, memory).
  g_setenv("GDK_GL", "disable", TRUE);
  // Unlike gtk_init, this returns false instead of ending the process when no display opens, so
  // main can report it and return 1.
  if (!gtk_init_check(argc, argv)) {
    *error = "cannot open the display";
    return false;
  }
  is_open_ = true;
  return true;
}

// static
void DesktopSession::ConnectConsoleOutput() {}

// static
const char* DesktopSession::HelpNotes() {
  return "GTK's own options, such as --display=DISPLAY, are accepted too. Only one panel runs per\n"
         "user: starting it again brings the running one to the front. An install can point the\n"
         "program at other service addresses in /etc/quillor/service.conf and\n"
         "$XDG_CONFIG_HOME/quillor/service.conf (see quillor(1)).\n";
}
