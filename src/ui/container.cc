/*
 * The container owns raw child pointers in items_, deleting them in its destructor or through
 * DestroyChild, and optionally owns vertical and horizontal scroll bars. It creates those bars
 * hidden and shows, sizes and places them itself. Scrolling moves the non-floating children by the
 * change in bar position instead of running a layout pass. FindControl and DoPaint limit
 * non-floating children to the content area (the rectangle less the inset and the visible bars).
 * Floating children are exempt from that limit, and the scroll bars are searched and painted on
 * their own.
 */
#include "ui/container.h"

#include <algorithm>

#include "gfx/text.h"
#include "ui/attributetable.h"
#include "ui/paintmanager.h"
#include "ui/uiutil.h"

namespace ui {

CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI() {
  FireDestroy();
  // Each child is passed to ReapObjects before it is deleted while the container belongs to a
  // manager.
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
  // Out-of-range indexes give null instead of touching the vector.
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
  // The target index is the child's final place after it is taken out. Moving A to 2 in A B C
  // gives B C A. The target must lie within the current count.
  if (from < 0 || index < 0 || index >= GetCount())
    return false;
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + index, control);
  NeedUpdate();
  return true;
}

bool CContainerUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CContainerUI::AddAt(CControlUI* control, int index) {
  // Null and already-present controls are rejected, so no child appears twice.
  if (!control || GetItemIndex(control) >= 0)
    return false;
  // Out-of-range indexes are clamped: -3 becomes 0, and 99 with four children becomes 4, which
  // appends.
  index = std::clamp(index, 0, GetCount());
  if (manager_)
    manager_->InitControls(control, this);
  else
    control->SetParent(this);
  items_.insert(items_.begin() + index, control);
  // A child added to a hidden container is marked invisible through its parent.
  if (IsVisible())
    NeedUpdate();
  else
    control->SetInternVisible(false);
  NotifyAccessible(AccessibleEvent::kChildren);
  return true;
}

void CContainerUI::DestroyChild(CControlUI* control) {
  // Inside a window, deletion is deferred to the manager's cleanup; otherwise the child is deleted
  // at once.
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
  // The child's old area is repainted before it leaves.
  if (manager_)
    manager_->Invalidate(control->GetPaintBounds());
  if (do_not_destroy) {
    // The caller takes the child back detached from the manager and with no parent.
    if (manager_)
      manager_->ReapObjects(control);
    control->SetParent(nullptr);
  } else {
    DestroyChild(control);
  }
  NeedUpdate();
  NotifyAccessible(AccessibleEvent::kChildren);
  return true;
}

void CContainerUI::RemoveAll() {
  // items_ is already empty before any child reaches DestroyChild. Both scroll positions return to
  // 0.
  auto items = std::move(items_);
  items_.clear();
  for (auto* c : items)
    DestroyChild(c);
  if (vscroll_)
    vscroll_->SetScrollPos(0);
  if (hscroll_)
    hscroll_->SetScrollPos(0);
  NeedUpdate();
  NotifyAccessible(AccessibleEvent::kChildren);
}

Rect CContainerUI::GetInset() const {
  // inset_ is stored unscaled and scaled on every read.
  return {Scale(inset_.left), Scale(inset_.top), Scale(inset_.right), Scale(inset_.bottom)};
}

void CContainerUI::SetInset(const Rect& inset) {
  inset_ = inset;
  NeedUpdate();
}

int CContainerUI::GetChildPadding() const { return Scale(child_padding_); }

void CContainerUI::SetChildPadding(int padding) {
  // Negative padding is clamped to 0.
  child_padding_ = std::max(0, padding);
  NeedUpdate();
}

// A new bar starts hidden until ProcessScrollBar finds overflow. Disabling a bar deletes it, and
// an existing bar is kept as is.
void CContainerUI::EnableScrollBar(bool vertical, bool horizontal) {
  auto make = [this](bool hor) {
    auto bar = std::make_unique<CScrollBarUI>();
    bar->SetOwner(this);
    bar->SetHorizontal(hor);
    bar->SetManager(manager_, this, false);
    bar->SetVisible(false);
    return bar;
  };
  if (vertical && !vscroll_)
    vscroll_ = make(false);
  else if (!vertical && vscroll_)
    vscroll_.reset();
  if (horizontal && !hscroll_)
    hscroll_ = make(true);
  else if (!horizontal && hscroll_)
    hscroll_.reset();
  NeedUpdate();
}

Size CContainerUI::GetScrollPos() const {
  // A hidden bar counts as position 0 whatever it holds.
  return {hscroll_ && hscroll_->IsVisible() ? hscroll_->GetScrollPos() : 0,
          vscroll_ && vscroll_->IsVisible() ? vscroll_->GetScrollPos() : 0};
}

Size CContainerUI::GetScrollRange() const {
  return {hscroll_ && hscroll_->IsVisible() ? hscroll_->GetScrollRange() : 0,
          vscroll_ && vscroll_->IsVisible() ? vscroll_->GetScrollRange() : 0};
}

void CContainerUI::SetScrollPos(Size pos) {
  int dx = 0, dy = 0;
  if (vscroll_ && vscroll_->IsVisible()) {
    int old = vscroll_->GetScrollPos();
    vscroll_->SetScrollPos(pos.cy);
    // The bar may clamp the request, so the move is measured after it. At 40 with range 60, asking
    // for 100 gives 60 and moves the children up 20.
    dy = vscroll_->GetScrollPos() - old;
  }
  if (hscroll_ && hscroll_->IsVisible()) {
    int old = hscroll_->GetScrollPos();
    hscroll_->SetScrollPos(pos.cx);
    dx = hscroll_->GetScrollPos() - old;
  }
  // Nothing moved means no repaint and no scroll notification.
  if (dx == 0 && dy == 0)
    return;
  for (auto* c : items_) {
    if (!c->IsVisible() || c->IsFloat())
      continue;
    c->Move({-dx, -dy}, false);
  }
  Invalidate();
  if (manager_)
    manager_->SendNotify(this, DUI_MSGTYPE_SCROLL);
}

int CContainerUI::LineStep() const {
  // A positive scroll step is scaled. Otherwise the step is the default font size plus 8, or 20
  // with no manager.
  return scroll_step_ > 0 ? Scale(scroll_step_)
                          : (manager_ ? manager_->GetDefaultFont().size + 8 : 20);
}

void CContainerUI::LineUp() {
  Size p = GetScrollPos();
  SetScrollPos({p.cx, p.cy - LineStep()});
}

void CContainerUI::LineDown() {
  Size p = GetScrollPos();
  SetScrollPos({p.cx, p.cy + LineStep()});
}

void CContainerUI::PageUp() {
  Size p = GetScrollPos();
  Rect rc = ContentRect();
  // A page is the content height, at least 1 so an empty area still moves.
  SetScrollPos({p.cx, p.cy - std::max(1, rc.height())});
}

void CContainerUI::PageDown() {
  Size p = GetScrollPos();
  Rect rc = ContentRect();
  SetScrollPos({p.cx, p.cy + std::max(1, rc.height())});
}

void CContainerUI::HomeUp() { SetScrollPos({GetScrollPos().cx, 0}); }
// The range is the largest position, so this scrolls to the end.
void CContainerUI::EndDown() { SetScrollPos({GetScrollPos().cx, GetScrollRange().cy}); }

void CContainerUI::LineLeft() {
  Size p = GetScrollPos();
  SetScrollPos({p.cx - LineStep(), p.cy});
}

void CContainerUI::LineRight() {
  Size p = GetScrollPos();
  SetScrollPos({p.cx + LineStep(), p.cy});
}

void CContainerUI::PageLeft() {
  Size p = GetScrollPos();
  SetScrollPos({p.cx - std::max(1, ContentRect().width()), p.cy});
}

void CContainerUI::PageRight() {
  Size p = GetScrollPos();
  SetScrollPos({p.cx + std::max(1, ContentRect().width()), p.cy});
}

void CContainerUI::HomeLeft() { SetScrollPos({0, GetScrollPos().cy}); }
void CContainerUI::EndRight() { SetScrollPos({GetScrollRange().cx, GetScrollPos().cy}); }

void CContainerUI::SetVisible(bool visible) {
  // Children take the container's effective visibility, not the flag passed in.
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
  // Children and bars are attached before the container itself.
  for (auto* c : items_)
    c->SetManager(manager, this, init);
  if (vscroll_)
    vscroll_->SetManager(manager, this, init);
  if (hscroll_)
    hscroll_->SetManager(manager, this, init);
  CControlUI::SetManager(manager, parent, init);
}

Rect CContainerUI::ContentRect() const {
  Rect inset = GetInset();
  Rect rc = rc_item_.Inset(inset.left, inset.top, inset.right, inset.bottom);
  if (vscroll_ && vscroll_->IsVisible())
    rc.right -= vscroll_->GetFixedWidth();
  if (hscroll_ && hscroll_->IsVisible())
    rc.bottom -= hscroll_->GetFixedHeight();
  return rc;
}

void CContainerUI::ProcessScrollBar(const Rect& rc, int cx_required, int cy_required) {
  int bar_w = vscroll_ ? vscroll_->GetFixedWidth() : 0;
  int bar_h = hscroll_ ? hscroll_->GetFixedHeight() : 0;
  // Each bar takes room from the other direction, which may make that one needed too.
  bool need_h = hscroll_ && cx_required > rc.width();
  bool need_v = vscroll_ && cy_required > rc.height() - (need_h ? bar_h : 0);
  if (need_v && !need_h)
    need_h = hscroll_ && cx_required > rc.width() - bar_w;
  int avail_w = rc.width() - (need_v ? bar_w : 0);
  int avail_h = rc.height() - (need_h ? bar_h : 0);
  auto apply = [](CScrollBarUI* bar, bool need, int range, const Rect& pos) {
    if (!bar)
      return;
    if (need) {
      if (!bar->IsVisible())
        bar->SetVisible(true);
      bar->SetScrollRange(range);
      bar->SetPos(pos);
    } else if (bar->IsVisible()) {
      bar->SetScrollPos(0);
      bar->SetScrollRange(0);
      bar->SetVisible(false);
    }
  };
  // Continuing, both areas are 90, giving a vertical range of 110 and a horizontal range of 5.
  apply(vscroll_.get(), need_v, cy_required - avail_h,
        {rc.right - bar_w, rc.top, rc.right, rc.top + avail_h});
  apply(hscroll_.get(), need_h, cx_required - avail_w,
        {rc.left, rc.bottom - bar_h, rc.left + avail_w, rc.bottom});
}

bool CContainerUI::ScrollBarsChanged(bool had_v, bool had_h, Size old_pos) const {
  bool has_v = vscroll_ && vscroll_->IsVisible();
  bool has_h = hscroll_ && hscroll_->IsVisible();
  // A bar showing or hiding, or a scroll position clamped, means the layout must run again.
  return has_v != had_v || has_h != had_h || !(GetScrollPos() == old_pos);
}

void CContainerUI::SetPos(const Rect& rc, bool need_invalidate) {
  CControlUI::SetPos(rc, need_invalidate);
  if (items_.empty())
    return;
  Rect inset = GetInset();
  // The base container places each visible non-floating child over the inset area less its
  // padding. It does no scroll-bar work, and floating children are placed from the container's
  // full rectangle.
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
  // Shifts the laid-out content as it is: no layout pass (that would place the children anew
  // and then move them a second time).
  CControlUI::SetPos(rc_item_.Offset(offset.cx, offset.cy), need_invalidate);
  for (auto* c : items_)
    if (c->IsVisible())
      c->Move(offset, false);
  if (vscroll_ && vscroll_->IsVisible())
    vscroll_->Move(offset, false);
  if (hscroll_ && hscroll_->IsVisible())
    hscroll_->Move(offset, false);
}

CControlUI* CContainerUI::FindControl(FindControlProc proc, void* data, uint32_t flags) {
  // Each flag filters first: invisible or disabled containers hide themselves and their children.
  if ((flags & UIFIND_VISIBLE) && !IsVisible())
    return nullptr;
  if ((flags & UIFIND_ENABLED) && !IsEnabled())
    return nullptr;
  // Under a hit test, data is the Point being tested. A point outside the container is still
  // searched when a visible floating child might hold it.
  if ((flags & UIFIND_HITTEST) && !rc_item_.Contains(*static_cast<Point*>(data))) {
    // Floating children may lie outside their parent.
    bool any_float = false;
    for (auto* c : items_)
      any_float = any_float || (c->IsFloat() && c->IsVisible());
    if (!any_float)
      return nullptr;
  }
  // With mouse children off, a hit test only ever finds the container itself.
  if ((flags & UIFIND_HITTEST) && !mouse_child_)
    return CControlUI::FindControl(proc, data, flags);
  if (flags & UIFIND_ME_FIRST) {
    if (CControlUI* c = CControlUI::FindControl(proc, data, flags))
      return c;
  }
  Rect rc = ContentRect();
  if (flags & UIFIND_HITTEST) {
    // Scroll bars are tested before children, so they win where content lies underneath.
    for (CScrollBarUI* bar : {vscroll_.get(), hscroll_.get()})
      if (bar && bar->IsVisible())
        if (CControlUI* c = bar->FindControl(proc, data, flags))
          return c;
  }
  auto visit = [&](CControlUI* item) -> CControlUI* {
    CControlUI* c = item->FindControl(proc, data, flags);
    // A non-floating child's hit outside the content area is dropped, so content scrolled under
    // the inset or a bar cannot be clicked.
    if (c && (flags & UIFIND_HITTEST) && !item->IsFloat() &&
        !rc.Contains(*static_cast<Point*>(data)))
      return nullptr;
    return c;
  };
  if (flags & UIFIND_TOP_FIRST) {
    // Top-first searches the last child first, the one painted last.
    for (int i = GetCount() - 1; i >= 0; --i)
      if (CControlUI* c = visit(items_[static_cast<size_t>(i)]))
        return c;
  } else {
    for (auto* item : items_)
      if (CControlUI* c = visit(item))
        return c;
  }
  // Without ME_FIRST, the container itself is the last resort.
  if (!(flags & UIFIND_ME_FIRST))
    return CControlUI::FindControl(proc, data, flags);
  return nullptr;
}

bool CContainerUI::DoPaint(gfx::Canvas& canvas, const Rect& paint, CControlUI* stop) {
  // A false result stops painting all the way up.
  if (!CControlUI::DoPaint(canvas, paint, stop))
    return false;
  if (!items_.empty()) {
    Rect content = ContentRect();
    for (auto* c : items_) {
      if (!c->IsVisible())
        continue;
      // Floating children are painted unclipped, against the full paint rectangle.
      if (c->IsFloat()) {
        if (!c->GetPaintBounds().Intersects(paint))
          continue;
        if (!c->Paint(canvas, paint, stop))
          return false;
        continue;
      }
      // Other children are clipped to the content area. The canvas state is saved and restored
      // around each, so one child's clip never reaches the next.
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
  // Bars are painted after the children and so appear over them.
  for (CScrollBarUI* bar : {vscroll_.get(), hscroll_.get()}) {
    if (bar && bar->IsVisible() && bar->GetPos().Intersects(paint)) {
      if (!bar->Paint(canvas, paint, stop))
        return false;
    }
  }
  return true;
}

void CContainerUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_SCROLLWHEEL) {
    auto usable = [](const std::unique_ptr<CScrollBarUI>& bar) {
      return bar && bar->IsVisible() && bar->IsEnabled();
    };
    bool back = event.wParam == SB_LINEUP;
    // Shift turns the wheel sideways when there is a horizontal bar to move.
    if ((event.wKeyState & MK_SHIFT) && usable(hscroll_)) {
      back ? LineLeft() : LineRight();
      return;
    }
    if (usable(vscroll_)) {
      back ? LineUp() : LineDown();
      return;
    }
  }
  CControlUI::DoEvent(event);
}

void CContainerUI::SetAttribute(std::string_view name, std::string_view value) {
  using C = CContainerUI;
  auto scroll_bar_style = [](C& c, std::string_view v, bool vertical) {
    // The bar named by the style is enabled while the other bar keeps its current state. The value
    // is looked up as a named style first, and is otherwise applied as an attribute list.
    c.EnableScrollBar(vertical || c.vscroll_, !vertical || c.hscroll_);
    CScrollBarUI* bar = vertical ? c.vscroll_.get() : c.hscroll_.get();
    std::string style = c.manager_ ? c.manager_->GetStyle(v) : std::string();
    bar->ApplyAttributeList(style.empty() ? std::string(v) : style);
  };
  static const AttributeTable<C> kAttributes{
      {"inset", ParseRect, &C::SetInset},
      {"childpadding", ParseInt, &C::SetChildPadding},
      {"childalign",
       [](C& c, std::string_view v) {
         // Unknown alignment values fall back to left, and below to top.
         c.child_align_ = v == "center"  ? gfx::text_format::kCenter
                          : v == "right" ? gfx::text_format::kRight
                                         : gfx::text_format::kLeft;
         c.NeedUpdate();
       }},
      {"childvalign",
       [](C& c, std::string_view v) {
         c.child_valign_ = v == "vcenter"  ? gfx::text_format::kVCenter
                           : v == "bottom" ? gfx::text_format::kBottom
                                           : gfx::text_format::kTop;
         c.NeedUpdate();
       }},
      {"mousechild", ParseBool, &C::SetMouseChildEnabled},
      {"vscrollbar", ParseBool,
       [](C& c, bool on) { c.EnableScrollBar(on, c.hscroll_ != nullptr); }},
      {"hscrollbar", ParseBool,
       [](C& c, bool on) { c.EnableScrollBar(c.vscroll_ != nullptr, on); }},
      {"vscrollbarstyle", [=](C& c, std::string_view v) { scroll_bar_style(c, v, true); }},
      {"hscrollbarstyle", [=](C& c, std::string_view v) { scroll_bar_style(c, v, false); }},
      {"scrollstepsize", ParseInt, [](C& c, int v) { c.scroll_step_ = v; }},
  };
  if (!kAttributes.Apply(*this, name, value))
    CControlUI::SetAttribute(name, value);
}

}  // namespace ui
