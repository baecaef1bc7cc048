// Shows the scale fixture window in the GTK host and prints "first frame" once it is on the
// screen; stays until its standard input closes. QUILLOR_PROBE_XFT_DPI, when set, stands in
// for the desktop's font DPI setting.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "ui/gtkwindowhost.h"
#include "ui/resourcemanager.h"
#include "ui/timerservice.h"

namespace {

class ScaleWindow : public ui::WindowImplBase {
 public:
  std::string GetWindowClassName() const override { return "ScaleProbe"; }
  std::string GetSkinFile() override { return "layout_scale.xml"; }
};

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv))
    return 2;
  if (const char* xft = std::getenv("QUILLOR_PROBE_XFT_DPI"))
    g_object_set(gtk_settings_get_default(), "gtk-xft-dpi", std::atoi(xft) * 1024, nullptr);
  ui::CResourceManager::GetInstance().SetResourcePath(QUILLOR_UI_FIXTURES);
  ui::MainLoopTimerService timers;
  ScaleWindow window;
  ui::GtkWindowHost host;
  host.OpenOrExit(&window, &timers, "scale probe");
  host.SetOnFirstFrame([] {
    std::printf("first frame\n");
    std::fflush(stdout);
  });
  host.Show();
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(
      input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
      [](GIOChannel*, GIOCondition, gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  gtk_main();
  g_io_channel_unref(input);
  return 0;
}
