#pragma once

#include <string>
#include <string_view>

#include "ui/windowimplbase.h"

// The program's window base: follows the display scale of the window's monitor. The window host
// reads the monitor's scale and rescales the layout; this class keeps the window's drop shadow
// matching the scale (the skin carries the shadow picture drawn for 125, 150, 175 and 200 percent
// beside the 100 percent one) and tells subclasses about each change. UI thread only.
class VtWindowBase : public ui::WindowImplBase {
 public:
  // The highest DPI the window follows: 200 percent.
  static constexpr int kMaxDpi = 192;

  VtWindowBase();
  ~VtWindowBase() override;

  // The host calls this after the window followed a change of its monitor's DPI.
  void OnDisplayDpiChanged(int dpi);
  int display_dpi() const { return display_dpi_; }

  // The shadow picture for a scale: "bgshadw.png" at 150 percent is "bgshadw@150.png" (the first
  // dot gets the at sign and the percentage); at 100 percent the name itself.
  static std::string ScaledShadowImage(std::string_view image, int percent);

 protected:
  // Remembers the layout's shadow and applies the DPI the layout was built at. Subclasses call it
  // from their own InitWindow.
  void InitWindow() override;
  // Called when the display scale changed, with the new DPI.
  virtual void OnDpiChanged(int dpi) { (void)dpi; }

 private:
  void ApplyDpi(int dpi);
  void ApplyShadow();

  // The layout's own shadow settings (the 100 percent picture).
  ui::CPaintManagerUI::ShadowInfo layout_shadow_;
  int display_dpi_ = 96;
};
