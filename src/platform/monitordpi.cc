/*
 * Derives a monitor's DPI: GetMonitorDpi reads the scale factor and GTK's Xft setting, and
 * ComputeMonitorDpi applies the defaults and the cap.
 */
#include "platform/monitordpi.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace platform {

int ComputeMonitorDpi(int scale_factor, double xft_dpi) {
  if (scale_factor < 1)
    scale_factor = 1;
  double dpi = xft_dpi > 0 ? xft_dpi : kDefaultDpi;
  int result = static_cast<int>(std::lround(scale_factor * dpi));
  // Scale 2 with Xft.dpi 120 gives 240, clamped to 192; scale 1 with Xft unset gives 96.
  return std::clamp(result, 1, kMaxDpi);
}

int GetMonitorDpi(GdkMonitor* monitor) {
  if (!monitor)
    return kDefaultDpi;
  int scale = gdk_monitor_get_scale_factor(monitor);
  // GTK keeps Xft.dpi as 1024 times the value, or -1 when unset.
  int xft = -1;
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_get(settings, "gtk-xft-dpi", &xft, nullptr);
  return ComputeMonitorDpi(scale, xft > 0 ? xft / 1024.0 : -1);
}

}  // namespace platform
