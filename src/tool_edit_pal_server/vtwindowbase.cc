/*
 * Keeps a window's DPI clamped between 96 and kMaxDpi, and keeps its drop shadow set to the
 * picture drawn for the current scale. InitWindow saves the layout's shadow before any DPI is
 * applied. Every later ApplyShadow therefore derives its picture name from the 100 percent picture
 * and never from an already scaled one.
 */
#include "tool_edit_pal_server/vtwindowbase.h"

#include <algorithm>

#include "ui/windowhost.h"

VtWindowBase::VtWindowBase() = default;
VtWindowBase::~VtWindowBase() = default;

void VtWindowBase::InitWindow() {
  layout_shadow_ = m_pm.GetShadow();
  ApplyDpi(m_pm.GetDPI());
}

void VtWindowBase::OnDisplayDpiChanged(int dpi) {
  ApplyDpi(dpi);
  // Subclasses get the clamped DPI, not the raw value the host passed.
  OnDpiChanged(display_dpi_);
}

void VtWindowBase::ApplyDpi(int dpi) {
  dpi = std::clamp(dpi, 96, kMaxDpi);
  if (m_pm.GetDPI() != dpi)
    m_pm.SetDPI(dpi);
  display_dpi_ = dpi;
  ApplyShadow();
}

void VtWindowBase::ApplyShadow() {
  // A layout without a shadow picture has nothing to rescale.
  if (layout_shadow_.image.empty())
    return;
  int percent = m_pm.GetScale();
  std::string image = ScaledShadowImage(layout_shadow_.image, percent);
  // Without a picture for this scale the window keeps the shadow it has.
  if (percent != 100 && !m_pm.HasImageFile(image))
    return;
  ui::CPaintManagerUI::ShadowInfo shadow = layout_shadow_;
  shadow.image = image;
  m_pm.SetShadow(shadow);
  if (ui::WindowHost* host = GetHost())
    host->Invalidate({0, 0, m_pm.GetClientSize().cx, m_pm.GetClientSize().cy});
}

std::string VtWindowBase::ScaledShadowImage(std::string_view image, int percent) {
  std::string name(image);
  if (percent == 100)
    return name;
  size_t dot = name.find('.');
  if (dot == std::string::npos)
    return name;
  return name.substr(0, dot) + "@" + std::to_string(percent) + name.substr(dot);
}
