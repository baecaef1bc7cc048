// Opens a fixture window in the GTK host on a private Xvfb display, clicks a button and types
// into an edit with xdotool, and checks that the handler ran, the text arrived and a screenshot
// shows the window.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib/gstdio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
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

// Runs the main loop until `done` is true or `seconds` pass; false on time-out. `done` is asked
// again at least every 50 ms, also when nothing else happens in the loop.
bool PumpUntil(const std::function<bool()>& done, int seconds) {
  bool expired = false;
  guint timeout = g_timeout_add_seconds(
      static_cast<guint>(seconds),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired);
  guint tick = g_timeout_add(
      50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && !expired)
    g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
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
  ASSERT_TRUE(
      g_spawn_async(nullptr, args.data(), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                    nullptr, nullptr, &pid, &error))
      << (error ? error->message : "");
  g_child_watch_add(
      pid,
      [](GPid p, gint, gpointer flag) {
        g_spawn_close_pid(p);
        *static_cast<bool*>(flag) = true;
      },
      finished);
}

class MissingLayoutWindow : public WindowImplBase {
 public:
  std::string GetWindowClassName() const override { return "MissingLayoutWindow"; }
  std::string GetSkinFile() override { return "no_such_layout.xml"; }
};

// Inside the program under test: once a message box is on the screen, writes its title and text
// to standard error, so that the test reads what the user was shown from the program itself.
void ReportMessageBoxOnceShown() {
  g_timeout_add(
      50,
      [](gpointer) -> gboolean {
        GList* toplevels = gtk_window_list_toplevels();
        bool reported = false;
        for (GList* item = toplevels; item && !reported; item = item->next) {
          GtkWidget* window = GTK_WIDGET(item->data);
          if (!GTK_IS_MESSAGE_DIALOG(window) || !gtk_widget_get_mapped(window))
            continue;
          gchar* text = nullptr;
          g_object_get(window, "text", &text, nullptr);
          std::fprintf(stderr, "message box shown: [%s] [%s]\n",
                       gtk_window_get_title(GTK_WINDOW(window)), text ? text : "");
          g_free(text);
          reported = true;
        }
        g_list_free(toplevels);
        return reported ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
      },
      nullptr);
}

// Presses Escape on every shown window titled "Duilib", again and again until the test stops it.
// Without a window manager the box has to be given the keyboard focus first. A window that goes
// away between the search and the key press makes one round fail; the next round goes on.
GPid StartMessageBoxCloser(const std::string& display) {
  const char* script =
      "while :; do"
      "  for w in $(xdotool search --onlyvisible --name '^Duilib$' 2>/dev/null); do"
      "    xdotool windowfocus \"$w\" key Escape >/dev/null 2>&1;"
      "  done;"
      "  sleep 0.2;"
      "done";
  const char* argv[] = {"sh", "-c", script, nullptr};
  gchar** env = g_environ_setenv(g_get_environ(), "DISPLAY", display.c_str(), TRUE);
  GPid closer = 0;
  bool spawned =
      g_spawn_async(nullptr, const_cast<char**>(argv), env,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                    nullptr, nullptr, &closer, nullptr);
  g_strfreev(env);
  return spawned ? closer : 0;
}

// A window whose layout cannot be built tells the user in a message box; once the box is closed
// the program ends with exit code 1. (Death tests run first, before GTK is set up here.)
TEST(GtkWindowHostDeathTest, LayoutFailureShowsTheMessageBoxThenEndsWithCode1) {
  test_support::XvfbServer xvfb;
  ASSERT_TRUE(xvfb.Start()) << "Xvfb did not start";
  GPid closer = StartMessageBoxCloser(xvfb.display());
  ASSERT_NE(closer, 0);

  // The box, with its title and text, was on the screen, and closing it ended the program with 1.
  EXPECT_EXIT(
      {
        alarm(60);  // a box nobody closes fails the test rather than hanging it
        g_setenv("DISPLAY", xvfb.display().c_str(), TRUE);
        g_setenv("GDK_BACKEND", "x11", TRUE);
        g_setenv("GDK_GL", "disable", TRUE);
        if (!gtk_init_check(nullptr, nullptr))
          _exit(3);
        CResourceManager::GetInstance().SetResourcePath(QUILLOR_UI_FIXTURES);
        ReportMessageBoxOnceShown();
        MissingLayoutWindow window;
        GtkWindowHost host;
        host.OpenOrExit(&window, nullptr, "missing");
      },
      ::testing::ExitedWithCode(1),
      "message box shown: \\[Duilib\\] \\[Failed to load resource file.*no_such_layout\\.xml\\]");

  kill(closer, SIGKILL);
  waitpid(closer, nullptr, 0);
}

// Runs a command to its end; its standard output, or "" when it failed.
std::string Output(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  gchar* out = nullptr;
  gint status = -1;
  if (!g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                    nullptr, &status, nullptr))
    return {};
  std::string text = out ? out : "";
  g_free(out);
  return g_spawn_check_wait_status(status, nullptr) ? text : std::string();
}

// The number after `key` in xwininfo's report, or -1.
int WinInfoField(const std::string& report, const std::string& key) {
  size_t at = report.find(key);
  return at == std::string::npos ? -1 : std::atoi(report.c_str() + at + key.size());
}

// A screenshot of the whole screen.
std::shared_ptr<gfx::Image> Screenshot(const std::string& display) {
  std::string shot =
      std::string(g_get_tmp_dir()) + "/quillor_ui_scale_" + std::to_string(getpid()) + ".png";
  Output({"import", "-display", display, "-window", "root", shot});
  gchar* bytes = nullptr;
  gsize size = 0;
  bool read = g_file_get_contents(shot.c_str(), &bytes, &size, nullptr);
  g_unlink(shot.c_str());
  if (!read)
    return nullptr;
  auto image = gfx::Image::DecodePng(std::string_view(bytes, size));
  g_free(bytes);
  return image;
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
  MainLoopTimerService timers;
  HostWindow window;
  GtkWindowHost host;
  std::string error;
  ASSERT_TRUE(host.Open(&window, &timers, "host test", &error)) << error;

  // The icon: a wide picture at each desktop size, its colour kept; no picture, no icon.
  auto picture = gfx::Image::Create(40, 20);
  ASSERT_TRUE(picture);
  picture->Clear(0xFF2080C0);
  EXPECT_FALSE(host.SetIconPng("not a picture"));
  ASSERT_TRUE(host.SetIconPng(picture->EncodePng()));
  GList* icons = nullptr;
  for (GList* toplevel = gtk_window_list_toplevels(); toplevel; toplevel = toplevel->next) {
    if (std::string(gtk_window_get_title(GTK_WINDOW(toplevel->data))) == "host test")
      icons = gtk_window_get_icon_list(GTK_WINDOW(toplevel->data));
  }
  ASSERT_EQ(g_list_length(icons), 4u);
  int side = 16;
  for (GList* icon = icons; icon; icon = icon->next, side += 16) {
    auto* pixbuf = GDK_PIXBUF(icon->data);
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), side);
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), side / 2);
    const guchar* rgba = gdk_pixbuf_get_pixels(pixbuf);
    EXPECT_EQ((std::vector<int>{rgba[0], rgba[1], rgba[2]}), (std::vector<int>{0x20, 0x80, 0xC0}));
  }
  g_list_free(icons);

  bool drawn = false;
  host.SetOnFirstFrame([&] { drawn = true; });
  host.Show();
  ASSERT_TRUE(PumpUntil([&] { return drawn; }, 60));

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
  ASSERT_TRUE(PumpUntil([&] { return finished && edit->GetText() == "hello"; }, 60))
      << "text: '" << edit->GetText() << "'";
  EXPECT_EQ(window.clicks, 1);

  // A screenshot of the screen shows the window's pixels, once the last frame has reached the
  // server (the loop keeps drawing while the test waits for it).
  Point b{btn.left + 5, btn.top + 5};
  std::shared_ptr<gfx::Image> image;
  PumpUntil(
      [&] {
        image = Screenshot(xvfb.display());
        return image && (image->PixelAt(b.x, b.y) & 0xFFFFFF) == 0x3F8DF8u;
      },
      60);
  ASSERT_TRUE(image);
  std::set<gfx::Color> colours;
  for (int y = 0; y < 200; y += 2)
    for (int x = 0; x < 300; x += 2)
      colours.insert(image->PixelAt(x, y));
  EXPECT_GT(colours.size(), 3u);  // not blank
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

// Reads from `fd` until the text holds `line` or `seconds` pass.
bool WaitForLine(int fd, const std::string& line, int seconds) {
  std::string text;
  gint64 deadline = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
  while (text.find(line) == std::string::npos) {
    gint64 left_ms = (deadline - g_get_monotonic_time()) / 1000;
    if (left_ms <= 0)
      return false;
    GPollFD poll{fd, G_IO_IN | G_IO_HUP, 0};
    if (g_poll(&poll, 1, static_cast<gint>(left_ms)) <= 0)
      continue;
    char buf[256];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0)
      return false;
    text.append(buf, static_cast<size_t>(n));
  }
  return true;
}

// The window is sized in GTK's logical units and painted in device pixels, so each desktop
// scale applies once: the X window has the layout's size times the scale, and a one-unit line is
// drawn as whole device pixels, never blurred by scaling the picture up.
TEST(GtkWindowHostScaleTest, DesktopScaleAppliesOnceAndLinesStaySharp) {
  test_support::XvfbServer xvfb;
  ASSERT_TRUE(xvfb.Start("1400x1000x24")) << "Xvfb did not start";
  const struct {
    const char* gdk_scale;
    const char* xft_dpi;  // null: not set by the desktop
    Size device;
    int line;
  } cases[] = {
      {"1", nullptr, {300, 200}, 1}, {"2", nullptr, {600, 400}, 2}, {"1", "120", {375, 250}, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("GDK_SCALE=") + c.gdk_scale +
                 " Xft.dpi=" + (c.xft_dpi ? c.xft_dpi : "-"));
    gchar** env = g_get_environ();
    env = g_environ_setenv(env, "DISPLAY", xvfb.display().c_str(), TRUE);
    env = g_environ_setenv(env, "GDK_BACKEND", "x11", TRUE);
    env = g_environ_setenv(env, "GDK_GL", "disable", TRUE);
    env = g_environ_setenv(env, "GDK_SCALE", c.gdk_scale, TRUE);
    env = c.xft_dpi ? g_environ_setenv(env, "QUILLOR_PROBE_XFT_DPI", c.xft_dpi, TRUE)
                    : g_environ_unsetenv(env, "QUILLOR_PROBE_XFT_DPI");
    char* argv[] = {const_cast<char*>(QUILLOR_UI_SCALE_PROBE), nullptr};
    GPid pid;
    int in = -1, out = -1;
    bool spawned = g_spawn_async_with_pipes(nullptr, argv, env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                            nullptr, &pid, &in, &out, nullptr, nullptr);
    g_strfreev(env);
    ASSERT_TRUE(spawned);
    EXPECT_TRUE(WaitForLine(out, "first frame", 60));

    std::string info = Output({"xwininfo", "-display", xvfb.display(), "-name", "scale probe"});
    int left = WinInfoField(info, "Absolute upper-left X:");
    int top = WinInfoField(info, "Absolute upper-left Y:");
    EXPECT_EQ((Size{WinInfoField(info, "Width:"), WinInfoField(info, "Height:")}), c.device)
        << info;

    // A column across the line; the first frame may still be on its way to the server.
    int black = 0, between = 0;
    for (int attempt = 0; attempt < 20 && black == 0; ++attempt) {
      auto shot = Screenshot(xvfb.display());
      ASSERT_TRUE(shot);
      black = between = 0;
      int x = left + c.device.cx / 2;
      for (int y = std::max(top, 0); y < std::min(top + c.device.cy, shot->height()); ++y) {
        gfx::Color rgb = shot->PixelAt(x, y) & 0xFFFFFF;
        black += rgb == 0;
        between += rgb != 0 && rgb != 0xFFFFFF;
      }
    }
    EXPECT_EQ(black, c.line);
    EXPECT_EQ(between, 0);  // no blurred edge

    close(in);  // the probe ends when its input closes
    close(out);
    int status = 0;
    waitpid(pid, &status, 0);
    g_spawn_close_pid(pid);
  }
}

}  // namespace
}  // namespace ui
