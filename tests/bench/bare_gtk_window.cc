// The floor the panel's start-up is measured against: a bare GTK 3 window of the panel's size
// that prints "first frame" after its first frame, started the way the panel starts.
#include <glib.h>
#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char** argv) {
  g_setenv("GDK_GL", "disable", TRUE);
  if (!gtk_init_check(&argc, &argv))
    return 1;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 596, 700);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // Reported as the panel reports it: once the first frame has been handed to the display (an
  // idle call after the draw), not when drawing starts.
  g_signal_connect(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer) -> gboolean {
                     static bool reported = false;
                     if (!reported) {
                       reported = true;
                       g_idle_add_full(
                           G_PRIORITY_LOW,
                           [](gpointer) -> gboolean {
                             std::printf("quillor: first frame\n");
                             std::fflush(stdout);
                             return G_SOURCE_REMOVE;
                           },
                           nullptr, nullptr);
                     }
                     return FALSE;
                   }),
                   nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
