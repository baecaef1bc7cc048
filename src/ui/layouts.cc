/*
 * Positions the children of vertical, horizontal, tab and tile containers. Vertical and horizontal
 * layouts share SetPosStacked, which uses StackAxis to write one algorithm for the stacking
 * ("main") axis and the cross axis. It runs a measuring pass, then a placing pass, then updates
 * the scroll bars and repeats when a bar appeared or vanished. A tab layout lays out and shows
 * only the child at cur_sel_ and keeps that index in step as children are added and removed. A
 * tile layout flows children into rows of equal-width cells. Floating children are placed against
 * the whole control rectangle in every layout.
 */
#include "ui/layouts.h"

#include <algorithm>

#include "gfx/text.h"
#include "ui/attributetable.h"
#include "ui/paintmanager.h"
#include "ui/uiutil.h"

namespace ui {

namespace {
using gfx::text_format::kBottom;
using gfx::text_format::kCenter;
using gfx::text_format::kRight;
using gfx::text_format::kVCenter;

// When lo exceeds hi, lo wins: Clamp(5, 10, 3) returns 10.
int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

// One axis of a stacked layout: "main" runs along the stacking direction, "cross" across it.
struct StackAxis {
  // True maps main to y and height, false maps main to x and width.
  bool vertical;

  int Main(Size s) const { return vertical ? s.cy : s.cx; }
  int Cross(Size s) const { return vertical ? s.cx : s.cy; }
  int MainStart(const Rect& r) const { return vertical ? r.top : r.left; }
  int CrossStart(const Rect& r) const { return vertical ? r.left : r.top; }
  int MainEnd(const Rect& r) const { return vertical ? r.bottom : r.right; }
  int CrossEnd(const Rect& r) const { return vertical ? r.right : r.bottom; }
  int MinMain(const CControlUI* c) const { return vertical ? c->GetMinHeight() : c->GetMinWidth(); }
  int MaxMain(const CControlUI* c) const { return vertical ? c->GetMaxHeight() : c->GetMaxWidth(); }
  int MinCross(const CControlUI* c) const {
    return vertical ? c->GetMinWidth() : c->GetMinHeight();
  }
  int MaxCross(const CControlUI* c) const {
    return vertical ? c->GetMaxWidth() : c->GetMaxHeight();
  }
  // Vertical: Place(10, 4, 30, 50) gives {4, 10, 54, 40}.
  Rect Place(int main, int cross, int main_size, int cross_size) const {
    return vertical ? Rect{cross, main, cross + cross_size, main + main_size}
                    : Rect{main, cross, main + main_size, cross + cross_size};
  }
  Size Make(int main, int cross) const { return vertical ? Size{cross, main} : Size{main, cross}; }
};

}  // namespace

void CContainerUI::SetPosStacked(const Rect& rc_in, bool need_invalidate, bool vertical) {
  const StackAxis axis{vertical};
  CControlUI::SetPos(rc_in, need_invalidate);
  Rect inset = GetInset();
  Rect inner = rc_item_.Inset(inset.left, inset.top, inset.right, inset.bottom);
  Rect rc = ContentRect();
  // The bar states and scroll position are taken before layout so that a change caused by this
  // pass can be detected at the end.
  bool had_v = vscroll_ && vscroll_->IsVisible();
  bool had_h = hscroll_ && hscroll_->IsVisible();
  Size scroll = GetScrollPos();
  if (items_.empty()) {
    // With no children the scroll range is zero.
    ProcessScrollBar(inner, 0, 0);
    return;
  }
  Size available{rc.width(), rc.height()};
  int available_main = axis.Main(available);
  int available_cross = axis.Cross(available);
  int child_padding = GetChildPadding();

  // First pass: what the fixed children take, and how far across the widest child reaches.
  int adjustables = 0, main_fixed = 0, main_min = 0, cross_needed = 0, count = 0;
  for (auto* c : items_) {
    if (!c->IsVisible() || c->IsFloat())
      continue;
    // A main size of 0 makes the child adjustable: it takes a share of whatever room the fixed
    // children leave.
    Size sz = c->EstimateSize(available);
    Rect pad = c->GetPadding();
    int main = axis.Main(sz);
    if (main == 0) {
      ++adjustables;
      // Adjustable children add only their minimum to main_min and just their padding to
      // main_fixed.
      main_min += axis.MinMain(c);
    } else {
      main = Clamp(main, axis.MinMain(c), axis.MaxMain(c));
    }
    // A stretched child (cross 0) counts its minimum cross size toward the widest reach.
    int cross = axis.Cross(sz) == 0 ? axis.MinCross(c)
                                    : Clamp(axis.Cross(sz), axis.MinCross(c), axis.MaxCross(c));
    cross_needed = std::max(cross_needed, cross + axis.CrossStart(pad) + axis.CrossEnd(pad));
    main_fixed += main + axis.MainStart(pad) + axis.MainEnd(pad);
    ++count;
  }
  if (count > 1)
    main_fixed += (count - 1) * child_padding;
  // For example, 300 available, 120 fixed and 3 adjustables give each of them 60.
  int main_expand = adjustables > 0 ? std::max(0, (available_main - main_fixed) / adjustables) : 0;
  // Scrolled across, the content is as wide as its widest child: stretched children span it.
  bool scrolls_across = vertical ? hscroll_ != nullptr : vscroll_ != nullptr;
  // When the layout scrolls across, the content is as wide as the widest child so that stretched
  // children span it; otherwise they fit the visible area.
  int content_cross = scrolls_across ? std::max(available_cross, cross_needed) : available_cross;

  bool main_center = vertical ? (child_valign_ & kVCenter) : (child_align_ & kCenter);
  bool main_end = vertical ? (child_valign_ & kBottom) : (child_align_ & kRight);
  bool cross_center = vertical ? (child_align_ & kCenter) : (child_valign_ & kVCenter);
  bool cross_end = vertical ? (child_align_ & kRight) : (child_valign_ & kBottom);

  // Children centred or at the end as a block, when there is room.
  int position = axis.MainStart(rc) - axis.Main(scroll);
  int cross_origin = axis.CrossStart(rc) - axis.Cross(scroll);
  // Block alignment applies only when no child is adjustable, because adjustable children already
  // absorb the room.
  if (adjustables == 0 && main_fixed < available_main) {
    if (main_center)
      position += (available_main - main_fixed) / 2;
    else if (main_end)
      position += available_main - main_fixed;
  }
  int remaining_adjustables = adjustables;
  int main_left = available_main - main_fixed;
  for (auto* c : items_) {
    if (!c->IsVisible())
      continue;
    if (c->IsFloat()) {
      c->SetFloatPosIn(rc_item_);
      continue;
    }
    Rect pad = c->GetPadding();
    Size sz = c->EstimateSize(available);
    int main = axis.Main(sz);
    if (main == 0) {
      --remaining_adjustables;
      // The last adjustable child takes all that is left, so the rounding remainder lands on it:
      // with 181 left over for 3, they get 60, 60 and 61.
      main = remaining_adjustables == 0 ? std::max(0, main_left) : main_expand;
      main_left -= main;
    }
    // Clamping happens after the share is given out, and any surplus or shortfall is not passed on
    // to other children.
    main = Clamp(main, axis.MinMain(c), axis.MaxMain(c));
    int cross_available = content_cross - axis.CrossStart(pad) - axis.CrossEnd(pad);
    int cross = axis.Cross(sz) == 0 ? cross_available : axis.Cross(sz);
    cross = Clamp(cross, axis.MinCross(c), axis.MaxCross(c));
    int cross_at = cross_origin + axis.CrossStart(pad);
    // Centring uses the space inside the child's padding; end alignment measures back from the
    // content's far edge.
    if (cross_center)
      cross_at += (cross_available - cross) / 2;
    else if (cross_end)
      cross_at = cross_origin + content_cross - axis.CrossEnd(pad) - cross;
    c->SetPos(axis.Place(position + axis.MainStart(pad), cross_at, main, cross), false);
    position += main + axis.MainStart(pad) + axis.MainEnd(pad) + child_padding;
  }
  // The reported size is the fixed children plus the minimums of the adjustable ones, across the
  // widest child.
  Size required = axis.Make(main_fixed + main_min, cross_needed);
  ProcessScrollBar(inner, required.cx, required.cy);
  // A scroll bar that came or went changes the content area, and a shorter range may have moved
  // the scroll position: lay out once more.
  if (relayout_depth_ < 2 && ScrollBarsChanged(had_v, had_h, scroll)) {
    ++relayout_depth_;
    rc_item_ = {};
    SetPos(rc_in, need_invalidate);
    --relayout_depth_;
  }
}

void CVerticalLayoutUI::SetPos(const Rect& rc, bool need_invalidate) {
  SetPosStacked(rc, need_invalidate, /*vertical=*/true);
}

void* CVerticalLayoutUI::GetInterface(std::string_view name) {
  if (name == "VerticalLayout")
    return this;
  return CContainerUI::GetInterface(name);
}

void* CHorizontalLayoutUI::GetInterface(std::string_view name) {
  if (name == "HorizontalLayout")
    return this;
  return CContainerUI::GetInterface(name);
}

void CHorizontalLayoutUI::SetPos(const Rect& rc, bool need_invalidate) {
  SetPosStacked(rc, need_invalidate, /*vertical=*/false);
}

void* CTabLayoutUI::GetInterface(std::string_view name) {
  if (name == "TabLayout")
    return this;
  return CContainerUI::GetInterface(name);
}

// Appends through AddAt so the selection bookkeeping applies.
bool CTabLayoutUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CTabLayoutUI::AddAt(CControlUI* control, int index) {
  if (!CContainerUI::AddAt(control, index))
    return false;
  // The first visible child added becomes the selection; every other added child is hidden.
  if (cur_sel_ == -1 && control->IsVisible()) {
    cur_sel_ = GetItemIndex(control);
  } else {
    // A child inserted at or before the selection shifts it: inserting at 0 while 2 is selected
    // makes the selection 3.
    if (GetItemIndex(control) <= cur_sel_ && cur_sel_ >= 0 && GetCount() > 1)
      ++cur_sel_;
    control->SetVisible(false);
  }
  return true;
}

bool CTabLayoutUI::Remove(CControlUI* control, bool do_not_destroy) {
  // The index is read before removal, since the child is gone from the list afterwards.
  int index = GetItemIndex(control);
  if (index < 0)
    return false;
  if (!CContainerUI::Remove(control, do_not_destroy))
    return false;
  // Resetting cur_sel_ to -1 first stops SelectItem from returning early for the same index.
  // Removing the last of 3 selects index min(2, 1) = 1.
  if (cur_sel_ == index) {
    cur_sel_ = -1;
    if (GetCount() > 0)
      SelectItem(std::min(index, GetCount() - 1));
  } else if (cur_sel_ > index) {
    --cur_sel_;
  }
  return true;
}

void CTabLayoutUI::RemoveAll() {
  cur_sel_ = -1;
  CContainerUI::RemoveAll();
}

bool CTabLayoutUI::SelectItem(int index) {
  // An out-of-range index fails with no change; re-selecting the current page succeeds without a
  // notification.
  if (index < 0 || index >= GetCount())
    return false;
  if (index == cur_sel_)
    return true;
  int old = cur_sel_;
  cur_sel_ = index;
  // Every child other than the selected one is hidden, floating ones included.
  for (int i = 0; i < GetCount(); ++i)
    GetItemAt(i)->SetVisible(i == index);
  NeedParentUpdate();
  if (manager_) {
    // A focus on the page that went is dropped; one elsewhere (the option that chose the page)
    // stays.
    for (CControlUI* c = manager_->GetFocus(); c; c = c->GetParent()) {
      if (c == this) {
        manager_->SetFocus(nullptr);
        break;
      }
    }
    // The notification carries the new index and the old one, which is -1 when nothing was
    // selected.
    manager_->SendNotify(this, DUI_MSGTYPE_TABSELECT, static_cast<uintptr_t>(index), old);
  }
  return true;
}

void CTabLayoutUI::SetPos(const Rect& rc, bool need_invalidate) {
  CControlUI::SetPos(rc, need_invalidate);
  Rect inset = GetInset();
  Rect area = rc_item_.Inset(inset.left, inset.top, inset.right, inset.bottom);
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* c = GetItemAt(i);
    if (c->IsFloat()) {
      if (c->IsVisible())
        c->SetFloatPosIn(rc_item_);
      continue;
    }
    // Only the selected page is laid out; hidden pages keep their last position.
    if (i != cur_sel_)
      continue;
    Rect pad = c->GetPadding();
    Rect r = area.Inset(pad.left, pad.top, pad.right, pad.bottom);
    Size sz = c->EstimateSize({r.width(), r.height()});
    // A zero estimate on an axis makes the page fill the area on that axis; a non-zero one is
    // clamped and anchored at the top-left.
    if (sz.cx > 0)
      r.right = r.left + Clamp(sz.cx, c->GetMinWidth(), c->GetMaxWidth());
    if (sz.cy > 0)
      r.bottom = r.top + Clamp(sz.cy, c->GetMinHeight(), c->GetMaxHeight());
    c->SetPos(r, false);
  }
}

void CTabLayoutUI::SetAttribute(std::string_view name, std::string_view value) {
  static const AttributeTable<CTabLayoutUI> kAttributes{
      {"selectedid", ParseInt, [](CTabLayoutUI& c, int index) { c.SelectItem(index); }},
  };
  if (!kAttributes.Apply(*this, name, value))
    CContainerUI::SetAttribute(name, value);
}

void* CTileLayoutUI::GetInterface(std::string_view name) {
  if (name == "TileLayout")
    return this;
  return CContainerUI::GetInterface(name);
}

void CTileLayoutUI::SetColumns(int columns) {
  // Forced to at least one column, which prevents dividing by zero when cell widths are computed.
  columns_ = std::max(1, columns);
  NeedUpdate();
}

Size CTileLayoutUI::GetItemSize() const { return {Scale(item_size_.cx), Scale(item_size_.cy)}; }

void CTileLayoutUI::SetItemSize(Size size) {
  item_size_ = size;
  NeedUpdate();
}

void CTileLayoutUI::SetPos(const Rect& rc_in, bool need_invalidate) {
  CControlUI::SetPos(rc_in, need_invalidate);
  Rect inset = GetInset();
  Rect rc = rc_item_.Inset(inset.left, inset.top, inset.right, inset.bottom);
  // The area leaves room for a visible vertical scroll bar.
  if (vscroll_ && vscroll_->IsVisible())
    rc.right -= vscroll_->GetFixedWidth();
  int gap = GetChildPadding();
  Size item = GetItemSize();
  int columns = columns_;
  // A set item width overrides columns_: a width of 330, gap 10 and items 100 wide give (330 + 10)
  // / (100 + 10) = 3 columns. Without one, columns_ splits the width: 3 columns give (330 - 20) /
  // 3 = 103 each.
  if (item.cx > 0)
    columns = std::max(1, (rc.width() + gap) / (item.cx + gap));
  int cell_w = item.cx > 0 ? item.cx : std::max(0, (rc.width() - (columns - 1) * gap) / columns);
  int scroll = vscroll_ && vscroll_->IsVisible() ? vscroll_->GetScrollPos() : 0;
  int x = rc.left, y = rc.top - scroll, row_h = 0, col = 0, bottom = rc.top;
  for (auto* c : items_) {
    if (!c->IsVisible())
      continue;
    if (c->IsFloat()) {
      c->SetFloatPosIn(rc_item_);
      continue;
    }
    Rect pad = c->GetPadding();
    Size sz = c->EstimateSize({cell_w, rc.height()});
    // The height is the item height if set, else the child's estimate, else the cell width, which
    // makes a square cell.
    int h = item.cy > 0 ? item.cy : (sz.cy > 0 ? sz.cy : cell_w);
    c->SetPos({x + pad.left, y + pad.top, x + cell_w - pad.right, y + h - pad.bottom}, false);
    row_h = std::max(row_h, h);
    // bottom is kept in unscrolled coordinates, so it measures the full content height whatever
    // the scroll position.
    bottom = y + scroll + row_h;
    if (++col == columns) {
      col = 0;
      x = rc.left;
      y += row_h + gap;
      row_h = 0;
    } else {
      x += cell_w + gap;
    }
  }
  // Only a vertical range is reported; the width is given as 0.
  ProcessScrollBar(rc_item_.Inset(inset.left, inset.top, inset.right, inset.bottom), 0,
                   bottom - rc.top);
}

void CTileLayoutUI::SetAttribute(std::string_view name, std::string_view value) {
  static const AttributeTable<CTileLayoutUI> kAttributes{
      {"columns", ParseInt, &CTileLayoutUI::SetColumns},
      {"itemsize", ParseSize, &CTileLayoutUI::SetItemSize},
  };
  if (!kAttributes.Apply(*this, name, value))
    CContainerUI::SetAttribute(name, value);
}

}  // namespace ui
