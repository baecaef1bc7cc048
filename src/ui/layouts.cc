#include "ui/layouts.h"

#include <algorithm>

#include "gfx/text.h"
#include "ui/paintmanager.h"
#include "ui/uiutil.h"

namespace ui {

namespace {
using gfx::text_format::kBottom;
using gfx::text_format::kCenter;
using gfx::text_format::kRight;
using gfx::text_format::kVCenter;

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }
}  // namespace

void* CVerticalLayoutUI::GetInterface(std::string_view name) {
  if (name == "VerticalLayout")
    return this;
  return CContainerUI::GetInterface(name);
}

void CVerticalLayoutUI::SetPos(const Rect& rc_in, bool need_invalidate) {
  CControlUI::SetPos(rc_in, need_invalidate);
  Rect inset = GetInset();
  Rect inner = rc_item_.Inset(inset.left, inset.top, inset.right, inset.bottom);
  Rect rc = ContentRect();
  bool had_v = vscroll_ && vscroll_->IsVisible();
  bool had_h = hscroll_ && hscroll_->IsVisible();
  Size scroll = GetScrollPos();
  if (items_.empty()) {
    ProcessScrollBar(inner, 0, 0);
    return;
  }
  Size available{rc.width(), rc.height()};
  int child_padding = GetChildPadding();

  // First pass: what the fixed children take, and how wide the widest child must be.
  int adjustables = 0, cy_fixed = 0, cy_min = 0, cx_needed = 0, count = 0;
  for (auto* c : items_) {
    if (!c->IsVisible() || c->IsFloat())
      continue;
    Size sz = c->EstimateSize(available);
    Rect pad = c->GetPadding();
    if (sz.cy == 0) {
      ++adjustables;
      cy_min += c->GetMinHeight();
    } else {
      sz.cy = Clamp(sz.cy, c->GetMinHeight(), c->GetMaxHeight());
    }
    int cx = sz.cx == 0 ? c->GetMinWidth() : Clamp(sz.cx, c->GetMinWidth(), c->GetMaxWidth());
    cx_needed = std::max(cx_needed, cx + pad.left + pad.right);
    cy_fixed += sz.cy + pad.top + pad.bottom;
    ++count;
  }
  if (count > 1)
    cy_fixed += (count - 1) * child_padding;
  int cy_expand = adjustables > 0 ? std::max(0, (available.cy - cy_fixed) / adjustables) : 0;
  // Scrolled sideways, the content is as wide as its widest child: stretched children span it.
  int content_cx = hscroll_ ? std::max(available.cx, cx_needed) : available.cx;

  // Children centred or at the bottom as a block, when there is room.
  int y = rc.top - scroll.cy;
  int left = rc.left - scroll.cx;
  if (adjustables == 0 && cy_fixed < available.cy) {
    if (child_valign_ & kVCenter)
      y += (available.cy - cy_fixed) / 2;
    else if (child_valign_ & kBottom)
      y += available.cy - cy_fixed;
  }
  int remaining_adjustables = adjustables;
  int cy_left = available.cy - cy_fixed;
  for (auto* c : items_) {
    if (!c->IsVisible())
      continue;
    if (c->IsFloat()) {
      c->SetFloatPosIn(rc_item_);
      continue;
    }
    Rect pad = c->GetPadding();
    Size sz = c->EstimateSize(available);
    if (sz.cy == 0) {
      --remaining_adjustables;
      sz.cy = remaining_adjustables == 0 ? std::max(0, cy_left) : cy_expand;
      cy_left -= sz.cy;
    }
    sz.cy = Clamp(sz.cy, c->GetMinHeight(), c->GetMaxHeight());
    int cx_avail = content_cx - pad.left - pad.right;
    if (sz.cx == 0)
      sz.cx = cx_avail;
    sz.cx = Clamp(sz.cx, c->GetMinWidth(), c->GetMaxWidth());
    int x = left + pad.left;
    if (child_align_ & kCenter)
      x = left + pad.left + (cx_avail - sz.cx) / 2;
    else if (child_align_ & kRight)
      x = left + content_cx - pad.right - sz.cx;
    c->SetPos({x, y + pad.top, x + sz.cx, y + pad.top + sz.cy}, false);
    y += sz.cy + pad.top + pad.bottom + child_padding;
  }
  ProcessScrollBar(inner, cx_needed, cy_fixed + cy_min);
  // A scroll bar that came or went changes the content area, and a shorter range may have moved
  // the scroll position: lay out once more.
  if (relayout_depth_ < 2 && ScrollBarsChanged(had_v, had_h, scroll)) {
    ++relayout_depth_;
    rc_item_ = {};
    SetPos(rc_in, need_invalidate);
    --relayout_depth_;
  }
}

void* CHorizontalLayoutUI::GetInterface(std::string_view name) {
  if (name == "HorizontalLayout")
    return this;
  return CContainerUI::GetInterface(name);
}

void CHorizontalLayoutUI::SetPos(const Rect& rc_in, bool need_invalidate) {
  CControlUI::SetPos(rc_in, need_invalidate);
  Rect inset = GetInset();
  Rect inner = rc_item_.Inset(inset.left, inset.top, inset.right, inset.bottom);
  Rect rc = ContentRect();
  bool had_v = vscroll_ && vscroll_->IsVisible();
  bool had_h = hscroll_ && hscroll_->IsVisible();
  Size scroll = GetScrollPos();
  if (items_.empty()) {
    ProcessScrollBar(inner, 0, 0);
    return;
  }
  Size available{rc.width(), rc.height()};
  int child_padding = GetChildPadding();
  int adjustables = 0, cx_fixed = 0, cx_min = 0, cy_needed = 0, count = 0;
  for (auto* c : items_) {
    if (!c->IsVisible() || c->IsFloat())
      continue;
    Size sz = c->EstimateSize(available);
    Rect pad = c->GetPadding();
    if (sz.cx == 0) {
      ++adjustables;
      cx_min += c->GetMinWidth();
    } else {
      sz.cx = Clamp(sz.cx, c->GetMinWidth(), c->GetMaxWidth());
    }
    int cy = sz.cy == 0 ? c->GetMinHeight() : Clamp(sz.cy, c->GetMinHeight(), c->GetMaxHeight());
    cy_needed = std::max(cy_needed, cy + pad.top + pad.bottom);
    cx_fixed += sz.cx + pad.left + pad.right;
    ++count;
  }
  if (count > 1)
    cx_fixed += (count - 1) * child_padding;
  int cx_expand = adjustables > 0 ? std::max(0, (available.cx - cx_fixed) / adjustables) : 0;
  // Scrolled down, the content is as tall as its tallest child: stretched children span it.
  int content_cy = vscroll_ ? std::max(available.cy, cy_needed) : available.cy;
  int x = rc.left - scroll.cx;
  int top = rc.top - scroll.cy;
  if (adjustables == 0 && cx_fixed < available.cx) {
    if (child_align_ & kCenter)
      x += (available.cx - cx_fixed) / 2;
    else if (child_align_ & kRight)
      x += available.cx - cx_fixed;
  }
  int remaining_adjustables = adjustables;
  int cx_left = available.cx - cx_fixed;
  for (auto* c : items_) {
    if (!c->IsVisible())
      continue;
    if (c->IsFloat()) {
      c->SetFloatPosIn(rc_item_);
      continue;
    }
    Rect pad = c->GetPadding();
    Size sz = c->EstimateSize(available);
    if (sz.cx == 0) {
      --remaining_adjustables;
      sz.cx = remaining_adjustables == 0 ? std::max(0, cx_left) : cx_expand;
      cx_left -= sz.cx;
    }
    sz.cx = Clamp(sz.cx, c->GetMinWidth(), c->GetMaxWidth());
    int cy_avail = content_cy - pad.top - pad.bottom;
    if (sz.cy == 0)
      sz.cy = cy_avail;
    sz.cy = Clamp(sz.cy, c->GetMinHeight(), c->GetMaxHeight());
    int y = top + pad.top;
    if (child_valign_ & kVCenter)
      y = top + pad.top + (cy_avail - sz.cy) / 2;
    else if (child_valign_ & kBottom)
      y = top + content_cy - pad.bottom - sz.cy;
    c->SetPos({x + pad.left, y, x + pad.left + sz.cx, y + sz.cy}, false);
    x += sz.cx + pad.left + pad.right + child_padding;
  }
  ProcessScrollBar(inner, cx_fixed + cx_min, cy_needed);
  if (relayout_depth_ < 2 && ScrollBarsChanged(had_v, had_h, scroll)) {
    ++relayout_depth_;
    rc_item_ = {};
    SetPos(rc_in, need_invalidate);
    --relayout_depth_;
  }
}

void* CTabLayoutUI::GetInterface(std::string_view name) {
  if (name == "TabLayout")
    return this;
  return CContainerUI::GetInterface(name);
}

bool CTabLayoutUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CTabLayoutUI::AddAt(CControlUI* control, int index) {
  if (!CContainerUI::AddAt(control, index))
    return false;
  if (cur_sel_ == -1 && control->IsVisible()) {
    cur_sel_ = GetItemIndex(control);
  } else {
    if (GetItemIndex(control) <= cur_sel_ && cur_sel_ >= 0 && GetCount() > 1)
      ++cur_sel_;
    control->SetVisible(false);
  }
  return true;
}

bool CTabLayoutUI::Remove(CControlUI* control, bool do_not_destroy) {
  int index = GetItemIndex(control);
  if (index < 0)
    return false;
  if (!CContainerUI::Remove(control, do_not_destroy))
    return false;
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
  if (index < 0 || index >= GetCount())
    return false;
  if (index == cur_sel_)
    return true;
  int old = cur_sel_;
  cur_sel_ = index;
  for (int i = 0; i < GetCount(); ++i)
    GetItemAt(i)->SetVisible(i == index);
  NeedParentUpdate();
  if (manager_) {
    manager_->SetFocus(nullptr);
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
    if (i != cur_sel_)
      continue;
    Rect pad = c->GetPadding();
    Rect r = area.Inset(pad.left, pad.top, pad.right, pad.bottom);
    Size sz = c->EstimateSize({r.width(), r.height()});
    if (sz.cx > 0)
      r.right = r.left + Clamp(sz.cx, c->GetMinWidth(), c->GetMaxWidth());
    if (sz.cy > 0)
      r.bottom = r.top + Clamp(sz.cy, c->GetMinHeight(), c->GetMaxHeight());
    c->SetPos(r, false);
  }
}

void CTabLayoutUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "selectedid")
    SelectItem(static_cast<int>(ParseLong(value)));
  else
    CContainerUI::SetAttribute(name, value);
}

void* CTileLayoutUI::GetInterface(std::string_view name) {
  if (name == "TileLayout")
    return this;
  return CContainerUI::GetInterface(name);
}

void CTileLayoutUI::SetColumns(int columns) {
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
  if (vscroll_ && vscroll_->IsVisible())
    rc.right -= vscroll_->GetFixedWidth();
  int gap = GetChildPadding();
  Size item = GetItemSize();
  int columns = columns_;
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
    int h = item.cy > 0 ? item.cy : (sz.cy > 0 ? sz.cy : cell_w);
    c->SetPos({x + pad.left, y + pad.top, x + cell_w - pad.right, y + h - pad.bottom}, false);
    row_h = std::max(row_h, h);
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
  ProcessScrollBar(rc_item_.Inset(inset.left, inset.top, inset.right, inset.bottom), 0, bottom - rc.top);
}

void CTileLayoutUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "columns")
    SetColumns(static_cast<int>(ParseLong(value)));
  else if (name == "itemsize")
    SetItemSize(ParseSize(value));
  else
    CContainerUI::SetAttribute(name, value);
}

}  // namespace ui
