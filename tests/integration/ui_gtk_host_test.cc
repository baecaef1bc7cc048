// Opens a fixture window in the GTK host on a private Xvfb display, clicks a button and types
// into an edit with xdotool, and checks that the handler ran, the text arrived and a screenshot
// shows the window.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib/gstdio.h>

#include <set>
#include <string>
#include <vector>

#include "gfx/image.h"
#include "support/xvfbserver.h"
#include "ui/gtkwindowhost.h"
#include "ui/resourcemanager.h"
#include "ui/richedit.h"
#include "ui/timerservice.h"

namespace ui {
namespace {

class HostWindow : public WindowImplBase {
 public:
  std::string GetWindowClassName() const override { return "HostTestWindow"; }
  std::string GetSkinFile() override { return "layout_host.xml"; }
  void Notify(TNotifyUI& msg) override {
    if (msg.sType == "click" && msg.pSender->GetName() == "hello_btn")
      ++clicks;
  }
  int clicks = 0;
};

// Runs the main loop until `done` is true or `seconds` pass; false on time-out.
bool PumpUntil(const std::function<bool()>& done, int seconds) {
  bool expired = false;
  guint timeout = g_timeout_add_seconds(static_cast<guint>(seconds), [](gpointer flag) -> gboolean {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  }, &expired);
  while (!done() && !expired)
    g_main_context_iteration(nullptr, TRUE);
  if (!expired)
    g_source_remove(timeout);
  return done();
}

// Starts a command without waiting; `finished` turns true when it exits.
void SpawnAsync(const std::vector<std::string>& argv, bool* finished) {
  std::vector<char*> args;
  for (const auto& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  GPid pid;
  GError* error = nullptr;
  ASSERT_TRUE(g_spawn_async(nullptr, args.data(), nullptr,
                            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                            nullptr, nullptr, &pid, &error))
      << (error ? error->message : "");
  g_child_watch_add(pid, [](GPid p, gint, gpointer flag) {
    g_spawn_close_pid(p);
    *static_cast<bool*>(flag) = true;
  }, finished);
}

TEST(GtkWindowHostTest, ClickAndTypeThroughTheRealWindow) {
  test_support::XvfbServer xvfb;
  ASSERT_TRUE(xvfb.Start()) << "Xvfb did not start";
  g_setenv("DISPLAY", xvfb.display().c_str(), TRUE);
  g_setenv("GDK_BACKEND", "x11", TRUE);
  g_setenv("GDK_GL", "disable", TRUE);
  g_setenv("GTK_IM_MODULE", "gtk-im-context-simple", TRUE);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));

  CResourceManager::GetInstance().SetResourcePath(QUILLOR_UI_FIXTURES);
  GlibTimerService timers;
  HostWindow window;
  GtkWindowHost host;
  std::string error;
  ASSERT_TRUE(host.Open(&window, &timers, "host test", &error)) << error;
  bool drawn = false;
  host.SetOnFirstFrame([&] { drawn = true; });
  host.Show();
  ASSERT_TRUE(PumpUntil([&] { return drawn; }, 20));

  CPaintManagerUI& pm = window.GetPaintManager();
  auto* edit = static_cast<CRichEditUI*>(pm.FindControl("name_edit"));
  ASSERT_TRUE(edit);
  Rect btn = pm.FindControl("hello_btn")->GetPos();
  Rect ed = edit->GetPos();
  auto xy = [](const Rect& r) {
    return std::vector<std::string>{std::to_string(r.left + r.width() / 2),
                                    std::to_string(r.top + r.height() / 2)};
  };
  bool finished = false;
  SpawnAsync({"xdotool", "mousemove", xy(btn)[0], xy(btn)[1], "click", "1", "mousemove", xy(ed)[0],
              xy(ed)[1], "click", "1", "type", "--delay", "30", "hello"},
             &finished);
  ASSERT_TRUE(PumpUntil([&] { return finished && edit->GetText() == "hello"; }, 30))
      << "text: '" << edit->GetText() << "'";
  EXPECT_EQ(window.clicks, 1);

  // A screenshot of the screen shows the window's pixels.
  PumpUntil([] { return false; }, 1);  // let the last frame reach the server
  std::string shot = std::string(g_get_tmp_dir()) + "/quillor_ui_host_" + std::to_string(getpid()) + ".png";
  std::string display = xvfb.display();
  const char* argv[] = {"import", "-display", display.c_str(), "-window", "root", shot.c_str(), nullptr};
  gint status = -1;
  GError* spawn_error = nullptr;
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                           nullptr, nullptr, nullptr, &status, &spawn_error));
  gchar* bytes = nullptr;
  gsize size = 0;
  ASSERT_TRUE(g_file_get_contents(shot.c_str(), &bytes, &size, nullptr));
  auto image = gfx::Image::DecodePng(std::string_view(bytes, size));
  g_free(bytes);
  g_unlink(shot.c_str());
  ASSERT_TRUE(image);
  std::set<gfx::Color> colours;
  for (int y = 0; y < 200; y += 2)
    for (int x = 0; x < 300; x += 2)
      colours.insert(image->PixelAt(x, y));
  EXPECT_GT(colours.size(), 3u);  // not blank
  Point b{btn.left + 5, btn.top + 5};
  EXPECT_EQ(image->PixelAt(b.x, b.y) & 0xFFFFFF, 0x3F8DF8u);

  // A new desktop DPI rescales the window.
  int reported = 0;
  host.SetOnDpiChanged([&](int dpi) { reported = dpi; });
  g_object_set(gtk_settings_get_default(), "gtk-xft-dpi", 144 * 1024, nullptr);
  EXPECT_EQ(reported, 144);
  EXPECT_EQ(pm.GetScale(), 150);
  EXPECT_EQ(pm.GetClientSize(), (Size{450, 300}));
  bool closed = false;
  host.SetOnClosed([&] { closed = true; });
  host.Close();
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace ui
