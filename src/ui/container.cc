#include "ui/container.h"

#include <algorithm>

#include "gfx/text.h"
#include "ui/paintmanager.h"
#include "ui/uiutil.h"

namespace ui {

CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI() {
  FireDestroy();
  for (auto* c : items_) {
    if (manager_)
      manager_->ReapObjects(c);
    delete c;
  }
  items_.clear();
}

void* CContainerUI::GetInterface(std::string_view name) {
  if (name == "Container" || name == "IContainer")
    return this;
  return CControlUI::GetInterface(name);
}

CControlUI* CContainerUI::GetItemAt(int index) const {
  if (index < 0 || index >= GetCount())
    return nullptr;
  return items_[static_cast<size_t>(index)];
}

int CContainerUI::GetItemIndex(CControlUI* control) const {
  auto it = std::find(items_.begin(), items_.end(), control);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

bool CContainerUI::SetItemIndex(CControlUI* control, int index) {
  int from = GetItemIndex(control);
  if (from < 0 || index < 0 || index >= GetCount())
    return false;
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + index, control);
  NeedUpdate();
  return true;
}

bool CContainerUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CContainerUI::AddAt(CControlUI* control, int index) {
  if (!control || GetItemIndex(control) >= 0)
    return false;
  index = std::clamp(index, 0, GetCount());
  if (manager_)
    manager_->InitControls(control, this);
  else
    control->SetParent(this);
  items_.insert(items_.begin() + index, control);
  if (IsVisible())
    NeedUpdate();
  else
    control->SetInternVisible(false);
  return true;
}

void CContainerUI::DestroyChild(CControlUI* control) {
  if (manager_)
    manager_->AddDelayedCleanup(control);
  else
    delete control;
}

bool CContainerUI::Remove(CControlUI* control, bool do_not_destroy) {
  int index = GetItemIndex(control);
  if (index < 0)
    return false;
  return RemoveAt(index, do_not_destroy);
}

bool CContainerUI::RemoveAt(int index, bool do_not_destroy) {
  CControlUI* control = GetItemAt(index);
  if (!control)
    return false;
  items_.erase(items_.begin() + index);
  if (manager_)
    manager_->Invalidate(control->GetPaintBounds());
  if (do_not_destroy) {
    if (manager_)
      manager_->ReapObjects(control);
    control->SetParent(nullptr);
  } else {
    DestroyChild(control);
  }
  NeedUpdate();
  return true;
}

void CContainerUI::RemoveAll() {
  auto items = std::move(items_);
  items_.clear();
  for (auto* c : items)
    DestroyChild(c);
  if (vscroll_)
    vscroll_->SetScrollPos(0);
  NeedUpdate();
}

Rect CContainerUI::GetInset() const {
  return {Scale(inset_.left), Scale(inset_.top), Scale(inset_.right), Scale(inset_.bottom)};
}

void CContainerUI::SetInset(const Rect& inset) {
  inset_ = inset;
  NeedUpdate();
}

int CContainerUI::GetChildPadding() const { return Scale(child_padding_); }

void CContainerUI::SetChildPadding(int padding) {
  child_padding_ = std::max(0, padding);
  NeedUpdate();
}

void CContainerUI::EnableScrollBar(bool vertical) {
  if (vertical && !vscroll_) {
    vscroll_ = std::make_unique<CScrollBarUI>();
    vscroll_->SetOwner(this);
    vscroll_->SetManager(manager_, this, false);
    vscroll_->SetVisible(false);
  } else if (!vertical && vscroll_) {
    vscroll_.reset();
  }
  NeedUpdate();
}

Size CContainerUI::GetScrollPos() const {
  return {0, vscroll_ && vscroll_->IsVisible() ? vscroll_->GetScrollPos() : 0};
}

Size CContainerUI::GetScrollRange() const {
  return {0, vscroll_ && vscroll_->IsVisible() ? vscroll_->GetScrollRange() : 0};
}

void CContainerUI::SetScrollPos(Size pos) {
  if (!vscroll_ || !vscroll_->IsVisible())
    return;
  int old = vscroll_->GetScrollPos();
  vscroll_->SetScrollPos(pos.cy);
  int dy = vscroll_->GetScrollPos() - old;
  if (dy == 0)
    return;
  for (auto* c : items_) {
    if (!c->IsVisible() || c->IsFloat())
      continue;
    c->Move({0, -dy}, false);
  }
  Invalidate();
  if (manager_)
    manager_->SendNotify(this, DUI_MSGTYPE_SCROLL);
}

void CContainerUI::LineUp() {
  int step = scroll_step_ > 0 ? Scale(scroll_step_) : (manager_ ? manager_->GetDefaultFont().size + 8 : 20);
  Size p = GetScrollPos();
  SetScrollPos({p.cx, p.cy - step});
}

void CContainerUI::LineDown() {
  int step = scroll_step_ > 0 ? Scale(scroll_step_) : (manager_ ? manager_->GetDefaultFont().size + 8 : 20);
  Size p = GetScrollPos();
  SetScrollPos({p.cx, p.cy + step});
}

void CContainerUI::PageUp() {
  Size p = GetScrollPos();
  Rect rc = ContentRect();
  SetScrollPos({p.cx, p.cy - std::max(1, rc.height())});
}

void CContainerUI::PageDown() {
  Size p = GetScrollPos();
  Rect rc = ContentRect();
  SetScrollPos({p.cx, p.cy + std::max(1, rc.height())});
}

void CContainerUI::HomeUp() { SetScrollPos({0, 0}); }
void CContainerUI::EndDown() { SetScrollPos({0, GetScrollRange().cy}); }

void CContainerUI::SetVisible(bool visible) {
  if (visible_ == visible)
    return;
  CControlUI::SetVisible(visible);
  for (auto* c : items_)
    c->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool visible) {
  CControlUI::SetInternVisible(visible);
  for (auto* c : items_)
    c->SetInternVisible(IsVisible());
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  for (auto* c : items_)
    c->SetManager(manager, this, init);
  if (vscroll_)
    vscroll_->SetManager(manager, this, init);
  CControlUI::SetManager(manager, parent, init);
}

Rect CContainerUI::ContentRect() const {
  Rect inset = GetInset();
  Rect rc = rc_item_.Inset(inset.left, inset.top, inset.right, inset.bottom);
  if (vscroll_ && vscroll_->IsVisible())
    rc.right -= vscroll_->GetFixedWidth();
  return rc;
}

void CContainerUI::ProcessScrollBar(const Rect& rc, int cy_required) {
  if (!vscroll_)
    return;
  int available = rc.height();
  bool need = cy_required > available;
  if (need) {
    if (!vscroll_->IsVisible())
      vscroll_->SetVisible(true);
    vscroll_->SetScrollRange(cy_required - available);
    int w = vscroll_->GetFixedWidth();
    vscroll_->SetPos({rc.right, rc.top, rc.right + w, rc.bottom});
  } else if (vscroll_->IsVisible()) {
    vscroll_->SetScrollPos(0);
    vscroll_->SetScrollRange(0);
    vscroll_->SetVisible(false);
  }
}

void CContainerUI::SetPos(const Rect& rc, bool need_invalidate) {
  CControlUI::SetPos(rc, need_invalidate);
  if (items_.empty())
    return;
  Rect inset = GetInset();
  Rect area = rc_item_.Inset(inset.left, inset.top, inset.right, inset.bottom);
  for (auto* c : items_) {
    if (!c->IsVisible())
      continue;
    if (c->IsFloat()) {
      c->SetFloatPosIn(rc_item_);
      continue;
    }
    Rect pad = c->GetPadding();
    c->SetPos(area.Inset(pad.left, pad.top, pad.right, pad.bottom), false);
  }
}

void CContainerUI::Move(Size offset, bool need_invalidate) {
  CControlUI::Move(offset, need_invalidate);
  for (auto* c : items_)
    if (c->IsVisible())
      c->Move(offset, false);
  if (vscroll_ && vscroll_->IsVisible())
    vscroll_->Move(offset, false);
}

CControlUI* CContainerUI::FindControl(FindControlProc proc, void* data, uint32_t flags) {
  if ((flags & UIFIND_VISIBLE) && !IsVisible())
    return nullptr;
  if ((flags & UIFIND_ENABLED) && !IsEnabled())
    return nullptr;
  if ((flags & UIFIND_HITTEST) && !rc_item_.Contains(*static_cast<Point*>(data))) {
    // Floating children may lie outside their parent.
    bool any_float = false;
    for (auto* c : items_)
      any_float = any_float || (c->IsFloat() && c->IsVisible());
    if (!any_float)
      return nullptr;
  }
  if ((flags & UIFIND_HITTEST) && !mouse_child_)
    return CControlUI::FindControl(proc, data, flags);
  if (flags & UIFIND_ME_FIRST) {
    if (CControlUI* c = CControlUI::FindControl(proc, data, flags))
      return c;
  }
  Rect rc = ContentRect();
  if (vscroll_ && vscroll_->IsVisible() && (flags & UIFIND_HITTEST)) {
    if (CControlUI* c = vscroll_->FindControl(proc, data, flags))
      return c;
  }
  auto visit = [&](CControlUI* item) -> CControlUI* {
    CControlUI* c = item->FindControl(proc, data, flags);
    if (c && (flags & UIFIND_HITTEST) && !item->IsFloat() && !rc.Contains(*static_cast<Point*>(data)))
      return nullptr;
    return c;
  };
  if (flags & UIFIND_TOP_FIRST) {
    for (int i = GetCount() - 1; i >= 0; --i)
      if (CControlUI* c = visit(items_[static_cast<size_t>(i)]))
        return c;
  } else {
    for (auto* item : items_)
      if (CControlUI* c = visit(item))
        return c;
  }
  if (!(flags & UIFIND_ME_FIRST))
    return CControlUI::FindControl(proc, data, flags);
  return nullptr;
}

bool CContainerUI::DoPaint(gfx::Canvas& canvas, const Rect& paint, CControlUI* stop) {
  if (!CControlUI::DoPaint(canvas, paint, stop))
    return false;
  if (!items_.empty()) {
    Rect content = ContentRect();
    for (auto* c : items_) {
      if (!c->IsVisible())
        continue;
      if (c->IsFloat()) {
        if (!c->GetPaintBounds().Intersects(paint))
          continue;
        if (!c->Paint(canvas, paint, stop))
          return false;
        continue;
      }
      Rect clip = paint.Intersect(content);
      if (clip.IsEmpty() || !c->GetPaintBounds().Intersects(clip))
        continue;
      int saved = canvas.Save();
      canvas.ClipRect(gfx::RectF(clip));
      bool go_on = c->Paint(canvas, clip, stop);
      canvas.RestoreToCount(saved);
      if (!go_on)
        return false;
    }
  }
  if (vscroll_ && vscroll_->IsVisible() && vscroll_->GetPos().Intersects(paint)) {
    if (!vscroll_->Paint(canvas, paint, stop))
      return false;
  }
  return true;
}

void CContainerUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_SCROLLWHEEL && vscroll_ && vscroll_->IsVisible() && vscroll_->IsEnabled()) {
    if (event.wParam == SB_LINEUP)
      LineUp();
    else
      LineDown();
    return;
  }
  CControlUI::DoEvent(event);
}

void CContainerUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "inset") {
    SetInset(ParseRect(value));
  } else if (name == "childpadding") {
    SetChildPadding(static_cast<int>(ParseLong(value)));
  } else if (name == "childalign") {
    child_align_ = value == "center"  ? gfx::text_format::kCenter
                   : value == "right" ? gfx::text_format::kRight
                                      : gfx::text_format::kLeft;
    NeedUpdate();
  } else if (name == "childvalign") {
    child_valign_ = value == "vcenter"  ? gfx::text_format::kVCenter
                    : value == "bottom" ? gfx::text_format::kBottom
                                        : gfx::text_format::kTop;
    NeedUpdate();
  } else if (name == "mousechild") {
    SetMouseChildEnabled(ParseBool(value));
  } else if (name == "vscrollbar") {
    EnableScrollBar(ParseBool(value));
  } else if (name == "vscrollbarstyle") {
    EnableScrollBar(true);
    vscroll_->ApplyAttributeList(manager_ && !manager_->GetStyle(value).empty() ? manager_->GetStyle(value)
                                                                               : std::string(value));
  } else if (name == "scrollstepsize") {
    scroll_step_ = static_cast<int>(ParseLong(value));
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

}  // namespace ui
