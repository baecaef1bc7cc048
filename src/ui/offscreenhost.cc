/*
 * Synthesizes a left click by feeding a move, a press and a release at one point to the paint
 * manager.
 */
#include "ui/offscreenhost.h"

namespace ui {

void OffscreenHost::Click(int x, int y) {
  manager_->OnMouseMove({x, y});
  manager_->OnButtonDown({x, y});
  manager_->OnButtonUp({x, y});
}

void OffscreenHost::ClickControl(CControlUI* control) {
  manager_->Render();  // lays the window out first
  const Rect& rc = control->GetPos();
  Click(rc.left + rc.width() / 2, rc.top + rc.height() / 2);
}

}  // namespace ui
