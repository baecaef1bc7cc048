/*
 * Hosts a toolkit window in a GTK 3 top-level window: a single drawing area shows the paint
 * manager's rendered image, and its input events go to the paint manager in content pixels.
 * Content is laid out in device pixels, GTK works in logical units, and a translucent shadow band
 * of `shadow_` pixels may surround the content, so every coordinate passes through ToContent on
 * the way in and ToLogical on the way out. `device_scale_`, the paint manager's DPI and the shadow
 * are refreshed together by CheckDpi whenever the scale, the monitor or the desktop's font DPI
 * changes. Open must run before any other call does anything. Text arrives either straight from
 * key presses or, while the input method is enabled, through its commit and preedit signals.
 * Destroying the GTK window (through Close or otherwise) detaches the accessibility bridge and
 * tells the window and observers it is gone.
 */
#include "ui/gtkwindowhost.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/logging.h"
#include "gfx/image.h"

namespace ui {

namespace {

// Only Shift, Control and GDK's Mod1 are carried over; any other modifier bits in `state` are
// dropped.
uint16_t Modifiers(guint state) {
  uint16_t keys = 0;
  if (state & GDK_SHIFT_MASK)
    keys |= MK_SHIFT;
  if (state & GDK_CONTROL_MASK)
    keys |= MK_CONTROL;
  if (state & GDK_MOD1_MASK)
    keys |= MK_ALT;
  return keys;
}

// The window system's key code for the keys the toolkit handles; 0 for others.
uint32_t VirtualKeyFor(guint keyval) {
  switch (keyval) {
    case GDK_KEY_BackSpace:
      return VK_BACK;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:  // Shift+Tab
      return VK_TAB;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return VK_RETURN;
    case GDK_KEY_Escape:
      return VK_ESCAPE;
    case GDK_KEY_space:
      return VK_SPACE;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      return VK_END;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      return VK_HOME;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return VK_LEFT;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      return VK_UP;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return VK_RIGHT;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      return VK_DOWN;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
      return VK_DELETE;
    default:
      break;
  }
  // Letters map case-insensitively onto the consecutive codes from VK_A, so 'Q' and 'q' both give
  // VK_A + 16; digits and other keys give 0.
  guint lower = gdk_keyval_to_lower(keyval);
  if (lower >= GDK_KEY_a && lower <= GDK_KEY_z)
    return VK_A + (lower - GDK_KEY_a);
  return 0;
}

// A Cairo surface over an image's pixels; the caller destroys it.
cairo_surface_t* SurfaceOver(const gfx::Image& image) {
  // Cairo does not copy or own the pixels here, so the image must outlive the surface.
  return cairo_image_surface_create_for_data(const_cast<uint8_t*>(image.data()),
                                             CAIRO_FORMAT_ARGB32, image.width(), image.height(),
                                             image.stride());
}

}  // namespace

int GtkWindowHost::ComputeDpi(int device_scale, double xft_dpi) {
  // The desktop's font DPI times the device scale, with 96 when no font DPI is set and a scale
  // below 1 taken as 1. For example, 96 at scale 2 gives 192, and 120 at scale 2 gives 240, which
  // is clamped to 192; 72 at scale 1 is raised to 96.
  double dpi = (xft_dpi > 0 ? xft_dpi : 96.0) * std::max(device_scale, 1);
  return std::clamp(static_cast<int>(std::lround(dpi)), 96, 192);
}

Point GtkWindowHost::ToContent(double x, double y) const {
  // GTK reports the pointer in its logical units; the content is laid out in device pixels.
  return {static_cast<int>(std::floor(x * device_scale_)) - shadow_,
          static_cast<int>(std::floor(y * device_scale_)) - shadow_};
}

// Maps a content rectangle to logical units of the drawing area, adding the shadow offset first.
// Left and top round down and right and bottom round up, so the result covers every content pixel:
// at scale 2 with no shadow, {3,3,7,7} becomes {1,1,4,4}.
Rect GtkWindowHost::ToLogical(const Rect& rc) const {
  auto down = [this](int v) {
    return static_cast<int>(std::floor(static_cast<double>(v) / device_scale_));
  };
  auto up = [this](int v) {
    return static_cast<int>(std::ceil(static_cast<double>(v) / device_scale_));
  };
  return {down(rc.left + shadow_), down(rc.top + shadow_), up(rc.right + shadow_),
          up(rc.bottom + shadow_)};
}

void GtkWindowHost::ApplySize() {
  CPaintManagerUI* pm = manager();
  Size size = pm->GetClientSize();
  // Before the first layout the client size can be zero; the window then takes the layout's
  // initial size scaled to the current DPI.
  if (size.cx <= 0 || size.cy <= 0)
    size = pm->Scale(pm->GetInitSize());
  // Must come before ToLogical, which reads the `shadow_` this sets.
  PrepareShadow(size);
  // The window is sized in GTK's logical units, which GDK multiplies by the device scale.
  Rect logical = ToLogical({-shadow_, -shadow_, size.cx + shadow_, size.cy + shadow_});
  // The window is not resizable, so the size is requested on both the area and the window and also
  // applied directly for a window that is already shown.
  gtk_widget_set_size_request(area_, logical.width(), logical.height());
  gtk_widget_set_size_request(gtk_window_, logical.width(), logical.height());
  gtk_window_resize(GTK_WINDOW(gtk_window_), logical.width(), logical.height());
}

void GtkWindowHost::PrepareShadow(Size content) {
  // Without a compositor the band would show as an opaque frame.
  shadow_ = 0;
  // DrawShadow writes the band's width into `shadow_`; it stays 0 when there is no shadow image.
  shadow_image_ = translucent_ ? DrawShadow(manager(), content, &shadow_) : nullptr;
}

// static
std::unique_ptr<DesktopWindowHost> DesktopWindowHost::Create() {
  return std::make_unique<GtkWindowHost>();
}

GtkWindowHost::GtkWindowHost() = default;

GtkWindowHost::~GtkWindowHost() {
  // The bridge goes first because it refers to the drawing area that is destroyed below.
  accessibility_.reset();
  if (settings_handler_)
    g_signal_handler_disconnect(gtk_settings_get_default(), settings_handler_);
  if (gtk_window_) {
    GtkWidget* w = gtk_window_;
    // Cleared before the handlers are disconnected and the widget destroyed, so the handlers
    // cannot run OnDestroyed on this half-destroyed host, and nothing reached during destruction
    // sees a window.
    gtk_window_ = nullptr;
    g_signal_handlers_disconnect_by_data(w, this);
    if (area_)
      g_signal_handlers_disconnect_by_data(area_, this);
    gtk_widget_destroy(w);
  }
  if (im_) {
    g_signal_handlers_disconnect_by_data(im_, this);
    // The input-method context is created by Open and owned by the host, so this releases its only
    // reference held here.
    g_object_unref(im_);
  }
}

int GtkWindowHost::DeviceScale() const {
  GdkDisplay* display = gdk_display_get_default();
  if (!display)
    return 1;
  GdkMonitor* monitor = nullptr;
  // Prefers the monitor showing the window, then the primary monitor, then the first monitor; the
  // result is never below 1.
  if (gtk_window_ && gtk_widget_get_window(gtk_window_))
    monitor = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(gtk_window_));
  if (!monitor)
    monitor = gdk_display_get_primary_monitor(display);
  if (!monitor)
    monitor = gdk_display_get_monitor(display, 0);
  return monitor ? std::max(gdk_monitor_get_scale_factor(monitor), 1) : 1;
}

int GtkWindowHost::MonitorDpi() const {
  if (!gdk_display_get_default())
    return 96;
  // GTK keeps Xft.dpi as 1024 times the value, or -1 when unset.
  int xft = -1;
  g_object_get(gtk_settings_get_default(), "gtk-xft-dpi", &xft, nullptr);
  // Example: a stored 98304 is 96 DPI; an unset value passes -1, and ComputeDpi treats it as 96.
  return ComputeDpi(DeviceScale(), xft > 0 ? xft / 1024.0 : -1);
}

void GtkWindowHost::CheckDpi() {
  CPaintManagerUI* pm = manager();
  if (!pm || !gtk_window_)
    return;
  int dpi = MonitorDpi();
  int device_scale = DeviceScale();
  // The configure-event handler calls this on every move and resize, so nothing is redone unless
  // the DPI or the scale has really changed.
  if (dpi == pm->GetDPI() && device_scale == device_scale_)
    return;
  // Updated before ApplySize and any drawing, since ToLogical, ToContent and OnDraw all divide or
  // multiply by it.
  device_scale_ = device_scale;
  pm->SetDPI(dpi);
  // Before the resize: the window may pick the shadow drawn for the new scale, which the resize
  // then lays around it.
  NotifyDpiChanged(dpi);
  ApplySize();
  gtk_widget_queue_draw(area_);
}

bool GtkWindowHost::Open(WindowImplBase* window, TimerService* timers, const std::string& title,
                         std::string* error) {
  window_ = window;
  device_scale_ = DeviceScale();
  // The DPI is set before Create so the layout is loaded and measured at the monitor's scale from
  // the start.
  window->GetPaintManager().SetDPI(MonitorDpi());
  if (!window->Create(this, timers, error)) {
    // On failure no GTK window has been made, so the host holds nothing and every later call
    // returns at its null check.
    window_ = nullptr;
    return false;
  }

  gtk_window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(gtk_window_), title.c_str());
  gtk_window_set_decorated(GTK_WINDOW(gtk_window_), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(gtk_window_), FALSE);
  gtk_widget_set_app_paintable(gtk_window_, TRUE);
  GdkScreen* screen = gtk_widget_get_screen(gtk_window_);
  GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
  // A see-through window needs both an RGBA visual and a running compositor; otherwise it stays
  // opaque and PrepareShadow draws no shadow.
  translucent_ = rgba && gdk_screen_is_composited(screen);
  if (translucent_)
    gtk_widget_set_visual(gtk_window_, rgba);

  area_ = GtkAccessibilityBridge::CreateCanvas();
  // The bridge's coordinate conversion returns logical rectangles relative to the area, offset by
  // the area's origin on the screen when `on_screen` is asked for and the area has a GDK window.
  accessibility_ = std::make_unique<GtkAccessibilityBridge>(
      &window->GetPaintManager(), area_, [this](const Rect& content, bool on_screen) {
        Rect rc = ToLogical(content);
        GdkWindow* gdk_window = area_ ? gtk_widget_get_window(area_) : nullptr;
        if (on_screen && gdk_window) {
          int x = 0, y = 0;
          gdk_window_get_origin(gdk_window, &x, &y);
          rc = rc.Offset(x, y);
        }
        return rc;
      });
  // Sized before the area is added so the window's first size request already includes the shadow.
  ApplySize();
  gtk_widget_set_can_focus(area_, TRUE);
  // A bare drawing area receives none of these events unless they are asked for here.
  gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                   GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK |
                                   GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                                   GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
  gtk_widget_set_has_tooltip(area_, TRUE);
  gtk_container_add(GTK_CONTAINER(gtk_window_), area_);

  // Each handler receives `this` as its data, which lets the destructor remove all of them at once
  // with g_signal_handlers_disconnect_by_data.
  g_signal_connect(area_, "draw",
                   G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer self) -> gboolean {
                     return static_cast<GtkWindowHost*>(self)->OnDraw(cr);
                   }),
                   this);
  g_signal_connect(area_, "button-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer self) -> gboolean {
                     return static_cast<GtkWindowHost*>(self)->OnButtonPress(e);
                   }),
                   this);
  g_signal_connect(area_, "button-release-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer self) -> gboolean {
                     return static_cast<GtkWindowHost*>(self)->OnButtonRelease(e);
                   }),
                   this);
  g_signal_connect(area_, "motion-notify-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventMotion* e, gpointer self) -> gboolean {
                     return static_cast<GtkWindowHost*>(self)->OnMotion(e);
                   }),
                   this);
  g_signal_connect(area_, "leave-notify-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventCrossing* e, gpointer self) -> gboolean {
                     return static_cast<GtkWindowHost*>(self)->OnLeave(e);
                   }),
                   this);
  g_signal_connect(area_, "scroll-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventScroll* e, gpointer self) -> gboolean {
                     return static_cast<GtkWindowHost*>(self)->OnScroll(e);
                   }),
                   this);
  g_signal_connect(area_, "key-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer self) -> gboolean {
                     return static_cast<GtkWindowHost*>(self)->OnKeyPress(e);
                   }),
                   this);
  g_signal_connect(area_, "key-release-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer self) -> gboolean {
                     return static_cast<GtkWindowHost*>(self)->OnKeyRelease(e);
                   }),
                   this);
  g_signal_connect(area_, "focus-out-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventFocus* e, gpointer self) -> gboolean {
                     return static_cast<GtkWindowHost*>(self)->OnFocusOut(e);
                   }),
                   this);
  g_signal_connect(area_, "query-tooltip",
                   G_CALLBACK(+[](GtkWidget*, gint x, gint y, gboolean, GtkTooltip* tip,
                                  gpointer self) -> gboolean {
                     return static_cast<GtkWindowHost*>(self)->OnQueryTooltip(x, y, tip);
                   }),
                   this);
  // The monitor's DPI: a move to another monitor, or a change of the desktop's font DPI.
  g_signal_connect(gtk_window_, "notify::scale-factor",
                   G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                     static_cast<GtkWindowHost*>(self)->CheckDpi();
                   }),
                   this);
  // Returns FALSE so GTK's own configure handling still runs.
  g_signal_connect(gtk_window_, "configure-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<GtkWindowHost*>(self)->CheckDpi();
                     return FALSE;
                   }),
                   this);
  // The handler's id is kept because GTK's settings object outlives this window; it is removed by
  // hand in OnDestroyed or the destructor.
  settings_handler_ = g_signal_connect(gtk_settings_get_default(), "notify::gtk-xft-dpi",
                                       G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                                         static_cast<GtkWindowHost*>(self)->CheckDpi();
                                       }),
                                       this);
  g_signal_connect(gtk_window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<GtkWindowHost*>(self)->OnDestroyed();
                   }),
                   this);

  im_ = gtk_im_multicontext_new();
  g_signal_connect(im_, "commit", G_CALLBACK(+[](GtkIMContext*, gchar* text, gpointer self) {
                     static_cast<GtkWindowHost*>(self)->OnCommit(text);
                   }),
                   this);
  g_signal_connect(im_, "preedit-changed", G_CALLBACK(+[](GtkIMContext*, gpointer self) {
                     static_cast<GtkWindowHost*>(self)->OnPreeditChanged();
                   }),
                   this);
  // The input method needs the area's GDK window, which only exists once the area is realized.
  g_signal_connect(area_, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer self) {
                     auto* host = static_cast<GtkWindowHost*>(self);
                     gtk_im_context_set_client_window(host->im_, gtk_widget_get_window(w));
                   }),
                   this);
  // Only the area is shown here; the top-level window stays hidden until Show.
  gtk_widget_show(area_);
  return true;
}

void GtkWindowHost::Show() {
  if (!gtk_window_)
    return;
  gtk_widget_show(gtk_window_);
  // Keyboard events go to the focused widget, so the area takes focus as soon as the window
  // appears.
  gtk_widget_grab_focus(area_);
}

bool GtkWindowHost::SetIconPng(const std::string& png_bytes) {
  if (!gtk_window_)
    return false;
  // Decoded with the skin's own PNG reader: GDK's image loaders would cost the start-up their
  // set-up for this one picture.
  std::shared_ptr<gfx::Image> image = gfx::Image::DecodePng(png_bytes);
  GdkPixbuf* picture = nullptr;
  if (image) {
    cairo_surface_t* surface = SurfaceOver(*image);
    picture = gdk_pixbuf_get_from_surface(surface, 0, 0, image->width(), image->height());
    cairo_surface_destroy(surface);
  }
  if (!picture)
    return false;
  GList* icons = nullptr;
  int width = gdk_pixbuf_get_width(picture);
  int height = gdk_pixbuf_get_height(picture);
  for (int size : {16, 32, 48, 64}) {
    // The longer side gets the icon size; the picture keeps its shape.
    int w = std::max(1, width >= height ? size : size * width / height);
    int h = std::max(1, height >= width ? size : size * height / width);
    icons = g_list_append(icons, gdk_pixbuf_scale_simple(picture, w, h, GDK_INTERP_BILINEAR));
  }
  gtk_window_set_icon_list(GTK_WINDOW(gtk_window_), icons);
  // The list and the scaled pictures made above are released right after the call.
  g_list_free_full(icons, g_object_unref);
  g_object_unref(picture);
  return true;
}

void GtkWindowHost::CenterOnScreen() {
  if (gtk_window_)
    gtk_window_set_position(GTK_WINDOW(gtk_window_), GTK_WIN_POS_CENTER);
}

void GtkWindowHost::Present() {
  if (gtk_window_)
    gtk_window_present(GTK_WINDOW(gtk_window_));
}

bool GtkWindowHost::OnDraw(void* cr_ptr) {
  auto* cr = static_cast<cairo_t*>(cr_ptr);
  CPaintManagerUI* pm = manager();
  if (!pm)
    return FALSE;
  gfx::Image* image = pm->Render();
  if (!image)
    return FALSE;
  cairo_save(cr);
  // The image is in device pixels: drawn one to one, never scaled up by GDK's device scale.
  cairo_scale(cr, 1.0 / device_scale_, 1.0 / device_scale_);
  // The image replaces what was there. Without a compositor the window is opaque, and a copy of
  // the image's premultiplied colours shows its see-through parts black, as over black, without
  // a fill and a blend for the display server to do first.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  if (shadow_image_) {
    cairo_surface_t* shadow = SurfaceOver(*shadow_image_);
    // The shadow image covers the whole window from its corner, and the content goes inside it at
    // (`shadow_`, `shadow_`).
    cairo_set_source_surface(cr, shadow, 0, 0);
    cairo_paint(cr);
    cairo_surface_destroy(shadow);
    // The content replaces the shadow under it, so rounded corners stay see-through.
    cairo_rectangle(cr, shadow_, shadow_, image->width(), image->height());
    cairo_clip(cr);
  }
  cairo_surface_t* content = SurfaceOver(*image);
  cairo_set_source_surface(cr, content, shadow_, shadow_);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(content);
  // The first-frame observers are told only once, from a low-priority idle callback, after the
  // frame has been handed to the display.
  if (!first_frame_done_) {
    first_frame_done_ = true;
    if (has_first_frame_observer()) {
      // After this frame has been handed to the display.
      g_idle_add_full(
          G_PRIORITY_LOW,
          [](gpointer self) -> gboolean {
            static_cast<GtkWindowHost*>(self)->NotifyFirstFrame();
            return G_SOURCE_REMOVE;
          },
          this, nullptr);
    }
  }
  // TRUE stops GTK's default drawing from painting over the image.
  return TRUE;
}

bool GtkWindowHost::OnButtonPress(void* e) {
  auto* event = static_cast<GdkEventButton*>(e);
  CPaintManagerUI* pm = manager();
  if (!pm)
    return FALSE;
  // Clicking takes keyboard focus for the area, since GTK does not give it to a drawing area on
  // its own.
  gtk_widget_grab_focus(area_);
  Point pt = ToContent(event->x, event->y);
  if (event->button == 1) {
    // On a double click GTK delivers a plain press followed by GDK_2BUTTON_PRESS, so the paint
    // manager gets OnButtonDown and then OnDoubleClick; GDK_3BUTTON_PRESS is ignored.
    if (event->type == GDK_2BUTTON_PRESS) {
      pm->OnDoubleClick(pt, Modifiers(event->state));
    } else if (event->type == GDK_BUTTON_PRESS) {
      // A press on the caption starts the window manager's move, and the paint manager does not
      // see it.
      if (pm->IsCaptionAt(pt)) {
        gtk_window_begin_move_drag(GTK_WINDOW(gtk_window_), static_cast<gint>(event->button),
                                   static_cast<gint>(event->x_root),
                                   static_cast<gint>(event->y_root), event->time);
        return TRUE;
      }
      pm->OnButtonDown(pt, Modifiers(event->state));
    }
  } else if (event->button == 3 && event->type == GDK_BUTTON_PRESS) {
    pm->OnRightButtonDown(pt, Modifiers(event->state));
  }
  return TRUE;
}

bool GtkWindowHost::OnButtonRelease(void* e) {
  auto* event = static_cast<GdkEventButton*>(e);
  // Only the left button's release is passed on, matching the presses above.
  if (CPaintManagerUI* pm = manager(); pm && event->button == 1)
    pm->OnButtonUp(ToContent(event->x, event->y), Modifiers(event->state));
  return TRUE;
}

bool GtkWindowHost::OnMotion(void* e) {
  auto* event = static_cast<GdkEventMotion*>(e);
  if (CPaintManagerUI* pm = manager())
    pm->OnMouseMove(ToContent(event->x, event->y), Modifiers(event->state));
  return TRUE;
}

bool GtkWindowHost::OnLeave(void*) {
  if (CPaintManagerUI* pm = manager())
    pm->OnMouseLeave();
  // FALSE lets the leave event go on through GTK's normal handling.
  return FALSE;
}

bool GtkWindowHost::OnScroll(void* e) {
  auto* event = static_cast<GdkEventScroll*>(e);
  CPaintManagerUI* pm = manager();
  if (!pm)
    return FALSE;
  int delta = 0;
  uint16_t keys = Modifiers(event->state);
  // Sideways scrolling (a tilted wheel, a touchpad) arrives as Shift with the wheel.
  if (event->direction == GDK_SCROLL_UP) {
    // 120 per wheel notch: up or left is positive, down or right negative.
    delta = 120;
  } else if (event->direction == GDK_SCROLL_DOWN) {
    delta = -120;
  } else if (event->direction == GDK_SCROLL_LEFT) {
    delta = 120;
    keys |= MK_SHIFT;
  } else if (event->direction == GDK_SCROLL_RIGHT) {
    delta = -120;
    keys |= MK_SHIFT;
  } else if (event->direction == GDK_SCROLL_SMOOTH) {
    // A smooth scroll goes to its stronger axis, with ties going to vertical. For example, delta_y
    // = 0.5 gives -60; a movement below 1/120 truncates to 0 and is dropped below.
    if (std::abs(event->delta_x) > std::abs(event->delta_y)) {
      delta = static_cast<int>(-event->delta_x * 120);
      keys |= MK_SHIFT;
    } else {
      delta = static_cast<int>(-event->delta_y * 120);
    }
  }
  if (delta != 0)
    pm->OnMouseWheel(ToContent(event->x, event->y), delta, keys);
  return TRUE;
}

bool GtkWindowHost::OnKeyPress(void* e) {
  auto* event = static_cast<GdkEventKey*>(e);
  CPaintManagerUI* pm = manager();
  if (!pm)
    return FALSE;
  uint16_t keys = Modifiers(event->state);
  uint32_t vk = VirtualKeyFor(event->keyval);
  // Shortcuts and editing keys go to the control; the rest to the input method, which commits
  // text.
  bool command = (keys & MK_CONTROL) || (vk && vk < VK_A && vk != VK_SPACE);
  // While the input method is on, non-command keys go to it first; a key it takes produces nothing
  // else here, and its text later arrives through OnCommit.
  if (!command && ime_on_ && gtk_im_context_filter_keypress(im_, event))
    return TRUE;
  if (vk)
    pm->OnKeyDown(vk, keys);
  // With the input method off, printable characters are produced here; control characters below
  // U+0020 are dropped.
  if (!command && !ime_on_) {
    gunichar ch = gdk_keyval_to_unicode(event->keyval);
    if (ch >= 0x20) {
      // A UTF-8 character needs at most 6 bytes, so the zeroed buffer always ends with a
      // terminator.
      char buf[8] = {};
      g_unichar_to_utf8(ch, buf);
      pm->OnChar(buf);
    }
  }
  return TRUE;
}

bool GtkWindowHost::OnKeyRelease(void* e) {
  auto* event = static_cast<GdkEventKey*>(e);
  // Releases go to the input method as well, since it may be tracking key-up events of its own.
  if (ime_on_ && gtk_im_context_filter_keypress(im_, event))
    return TRUE;
  if (CPaintManagerUI* pm = manager(); pm && VirtualKeyFor(event->keyval))
    pm->OnKeyUp(VirtualKeyFor(event->keyval), Modifiers(event->state));
  return TRUE;
}

bool GtkWindowHost::OnFocusOut(void*) {
  if (im_)
    gtk_im_context_focus_out(im_);
  if (CPaintManagerUI* pm = manager())
    pm->OnFocusOut();
  // FALSE lets GTK finish its own focus-out handling.
  return FALSE;
}

bool GtkWindowHost::OnQueryTooltip(int x, int y, void* tooltip) {
  CPaintManagerUI* pm = manager();
  if (!pm)
    return FALSE;
  // GTK gives the pointer in the area's logical units, which ToContent converts like any other
  // pointer position.
  std::string text = pm->GetToolTipAt(ToContent(x, y));
  // Returning FALSE when a spot has no text keeps GTK from showing an empty tooltip.
  if (text.empty())
    return FALSE;
  gtk_tooltip_set_text(static_cast<GtkTooltip*>(tooltip), text.c_str());
  return TRUE;
}

void GtkWindowHost::OnCommit(const char* text) {
  if (CPaintManagerUI* pm = manager(); pm && text)
    pm->OnChar(text);
}

void GtkWindowHost::OnPreeditChanged() {
  gchar* text = nullptr;
  // The current composition string; `text` stays null when the context gives none, so an empty
  // string is sent and g_free(nullptr) does nothing.
  gtk_im_context_get_preedit_string(im_, &text, nullptr, nullptr);
  if (CPaintManagerUI* pm = manager())
    pm->OnImePreedit(text ? text : "");
  g_free(text);
}

void GtkWindowHost::OnDestroyed() {
  // Called when the GTK window is destroyed by any means; the ATK objects are told first, while
  // the controls they describe still exist.
  if (accessibility_)
    accessibility_->Detach();
  if (settings_handler_) {
    g_signal_handler_disconnect(gtk_settings_get_default(), settings_handler_);
    settings_handler_ = 0;
  }
  // Both pointers refer to widgets that are being destroyed, so they are cleared to keep the
  // destructor and later calls from reaching them.
  gtk_window_ = nullptr;
  area_ = nullptr;
  // The window's OnFinalMessage runs before the observers are told the window has closed.
  if (window_)
    window_->OnFinalMessage();
  NotifyClosed();
}

void GtkWindowHost::Invalidate(const Rect& rc) {
  // An empty rectangle or a host with no area queues nothing.
  if (!area_ || rc.IsEmpty())
    return;
  Rect logical = ToLogical(rc);
  gtk_widget_queue_draw_area(area_, logical.left, logical.top, logical.width(), logical.height());
}

void GtkWindowHost::SetCursor(Cursor cursor) {
  // The cached cursor avoids repeating the same change. Before the area is realized nothing is
  // stored, so the same cursor can be applied later.
  if (cursor == cursor_ || !area_ || !gtk_widget_get_window(area_))
    return;
  cursor_ = cursor;
  // These are the CSS cursor names GDK knows; any other Cursor value gets "default". A cursor
  // missing from the theme comes back null, which is checked below.
  const char* name = cursor == Cursor::kHand      ? "pointer"
                     : cursor == Cursor::kIBeam   ? "text"
                     : cursor == Cursor::kSizeAll ? "move"
                                                  : "default";
  GdkCursor* c = gdk_cursor_new_from_name(gtk_widget_get_display(area_), name);
  gdk_window_set_cursor(gtk_widget_get_window(area_), c);
  if (c)
    g_object_unref(c);
}

void GtkWindowHost::SetClipboardText(const std::string& text) {
  GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // The length is passed explicitly, so GTK copies exactly the string's bytes.
  gtk_clipboard_set_text(cb, text.c_str(), static_cast<gint>(text.size()));
}

std::string GtkWindowHost::GetClipboardText() {
  GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // This waits for the clipboard owner's answer by running a nested main loop, so other events may
  // be handled before it returns; it gives an empty string when there is no text.
  gchar* text = gtk_clipboard_wait_for_text(cb);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

void GtkWindowHost::SetImeCursorRect(const Rect& rc) {
  if (!im_)
    return;
  Rect logical = ToLogical(rc);
  // The rectangle is in the area's logical coordinates, because the context's client window is the
  // area's GDK window.
  GdkRectangle r{logical.left, logical.top, logical.width(), logical.height()};
  gtk_im_context_set_cursor_location(im_, &r);
}

void GtkWindowHost::EnableIme(bool on) {
  if (!im_ || on == ime_on_)
    return;
  ime_on_ = on;
  if (on) {
    gtk_im_context_focus_in(im_);
  } else {
    // Turning the input method off discards any unfinished composition before it loses focus.
    gtk_im_context_reset(im_);
    gtk_im_context_focus_out(im_);
  }
}

void GtkWindowHost::OnAccessibleEvent(CControlUI* control, AccessibleEvent event) {
  if (accessibility_)
    accessibility_->OnAccessibleEvent(control, event);
}

void GtkWindowHost::OnControlRemoved(CControlUI* control) {
  if (accessibility_)
    accessibility_->OnControlRemoved(control);
}

// Destroying the widget emits "destroy", so the cleanup runs in OnDestroyed.
void GtkWindowHost::Close() {
  if (gtk_window_)
    gtk_widget_destroy(gtk_window_);
}

void ShowLayoutLoadFailure(const std::string& layout_file) {
  std::string text = LayoutLoadFailureText(layout_file);
  // Shows a modal error dialog when a display is already open or GTK can be started now; otherwise
  // the message goes to standard error.
  if (gdk_display_get_default() || gtk_init_check(nullptr, nullptr)) {
    // The text is passed as an argument to "%s" so that any '%' in it is not read as a format
    // directive.
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "Duilib");
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return;
  }
  std::fprintf(stderr, "Duilib: %s\n", text.c_str());
}

}  // namespace ui
