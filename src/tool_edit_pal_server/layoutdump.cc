/*
 * Builds the main window off screen and prints the rectangle of each named control for several
 * views. The views are both pages of content_tab, then each overlay made visible in turn while
 * page 1 stays selected. NamedControls collects named controls with a search over the whole tree.
 * DumpView lays the tree out again and writes one JSON line per control.
 */
#include "tool_edit_pal_server/layoutdump.h"

#include <nlohmann/json.hpp>

#include <vector>

#include "tool_edit_pal_server/offscreenwindow.h"
#include "ui/layouts.h"

namespace {

std::vector<ui::CControlUI*> NamedControls(ui::CControlUI* root) {
  std::vector<ui::CControlUI*> controls;
  // The callback never returns a control, so the search never stops early and every control
  // reaches it.
  root->FindControl(
      [](ui::CControlUI* control, void* data) -> ui::CControlUI* {
        // Unnamed controls are left out, because a skin author cannot refer to them.
        if (!control->GetName().empty())
          static_cast<std::vector<ui::CControlUI*>*>(data)->push_back(control);
        return nullptr;
      },
      &controls, ui::UIFIND_ALL);
  return controls;
}

void DumpView(ui::CPaintManagerUI& pm, const std::string& view, std::ostream& out) {
  // Laid out only: painting would add nothing to the positions (and costs a software-drawn frame
  // a view under Wine).
  pm.Layout();
  for (ui::CControlUI* control : NamedControls(pm.GetRoot())) {
    const ui::Rect& rc = control->GetPos();
    // ordered_json keeps keys in insertion order, so every line reads view, name, class, x, y,
    // width, height, visible.
    nlohmann::ordered_json line = {
        {"view", view},
        {"name", control->GetName()},
        {"class", std::string(control->GetClass())},
        {"x", rc.left},
        {"y", rc.top},
        {"width", rc.width()},
        {"height", rc.height()},
        {"visible", control->IsVisible()},
    };
    out << line.dump() << '\n';
  }
}

}  // namespace

bool DumpWindowLayout(int percent, std::ostream& out, std::string* error) {
  OffscreenMainWindow panel;
  // Open builds the layout at the given scale percent. Its error text is passed back unchanged.
  if (!panel.Open(percent, error))
    return false;

  ui::CPaintManagerUI& pm = panel.manager();
  auto* content_tab = dynamic_cast<ui::CTabLayoutUI*>(pm.FindControl("content_tab"));
  if (!content_tab) {
    if (error)
      *error = "the layout has no content_tab";
    return false;
  }
  DumpView(pm, "page0", out);
  // Page 1 stays selected for all the overlay views below.
  content_tab->SelectItem(1);
  DumpView(pm, "page1", out);
  for (const char* overlay : kWindowOverlays) {
    ui::CControlUI* control = pm.FindControl(overlay);
    // An overlay the layout lacks is skipped without a line or an error.
    if (!control)
      continue;
    control->SetVisible(true);
    DumpView(pm, overlay, out);
    // Each overlay is hidden again after its view, so every overlay view shows exactly one
    // overlay.
    control->SetVisible(false);
  }
  return true;
}
