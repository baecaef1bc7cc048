#pragma once

typedef struct _GdkMonitor GdkMonitor;

namespace platform {

inline constexpr int kDefaultDpi = 96;
inline constexpr int kMaxDpi = 192;

// The DPI of a monitor: its scale factor times the X resources' Xft.dpi (96 when unset), capped
// at 192. 96 for a null monitor.
int GetMonitorDpi(GdkMonitor* monitor);

// The rule itself, for tests: xft_dpi <= 0 means unset.
int ComputeMonitorDpi(int scale_factor, double xft_dpi);

}  // namespace platform
