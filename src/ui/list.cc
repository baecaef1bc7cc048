/*
 * Implements the items, header and list that cooperate through IListItemUI and IListOwnerUI.
 * Children are recognized as items only through GetInterface("ListItem"), and after every insert
 * or removal CListUI calls AssignListItems so that each item's stored index matches its position
 * among the items. A press on an item goes through HandleItemEvent to the owner's SelectItem,
 * which deselects the old item, selects the new one and sends "itemselect". At paint time, items
 * read their colors, font and text style from the owner's TListInfoUI. A header, when present, is
 * always child 0, so item and child indexes differ by one.
 */
#include "ui/list.h"

#include "ui/attributetable.h"
#include "ui/paintmanager.h"
#include "ui/render.h"
#include "ui/uiutil.h"

namespace ui {

// Children before first_index are skipped. The index counts only children that expose ListItem, so
// with children header, A, B and first_index 1, A gets 0 and B gets 1.
void AssignListItems(CContainerUI* items, IListOwnerUI* owner, int first_index) {
  int index = 0;
  for (int i = first_index; i < items->GetCount(); ++i) {
    auto* item = static_cast<IListItemUI*>(items->GetItemAt(i)->GetInterface("ListItem"));
    if (!item)
      continue;
    item->SetOwner(owner);
    item->SetIndex(index++);
  }
}

// The table is static, so it is built on the first call and shared by every list and combo. Each
// entry parses the text and stores it into the given info.
bool SetListInfoAttribute(TListInfoUI* info, std::string_view name, std::string_view value) {
  using I = TListInfoUI;
  auto set_style_flag = [](I& i, unsigned flag, bool on) {
    i.uTextStyle = on ? (i.uTextStyle | flag) : (i.uTextStyle & ~flag);
  };
  // Takes the value without storing it, so Apply still reports these names as handled and they do
  // not reach the caller's own attributes.
  auto accepted = [](I&, std::string_view) {};  // not drawn
  static const AttributeTable<I> kAttributes{
      {"itemfont", ParseInt, SetMember(&I::nFont)},
      {"itemalign",
       [](I& i, std::string_view v) {
         // Clearing both alignment bits first makes a later value replace an earlier one, and a
         // value naming neither word leaves the text left-aligned. "center" is tested first, so a
         // value containing both words centers.
         i.uTextStyle &= ~0x3u;
         if (v.find("center") != std::string_view::npos)
           i.uTextStyle |= 0x1;
         else if (v.find("right") != std::string_view::npos)
           i.uTextStyle |= 0x2;
       }},
      {"itemendellipsis", ParseBool, [=](I& i, bool on) { set_style_flag(i, 0x8000, on); }},
      {"itemtextpadding", ParseRect, SetMember(&I::rcTextPadding)},
      {"itemtextcolor", ParseColor, SetMember(&I::dwTextColor)},
      {"itembkcolor", ParseColor, SetMember(&I::dwBkColor)},
      {"itemselectedtextcolor", ParseColor, SetMember(&I::dwSelectedTextColor)},
      {"itemselectedbkcolor", ParseColor, SetMember(&I::dwSelectedBkColor)},
      {"itemhottextcolor", ParseColor, SetMember(&I::dwHotTextColor)},
      {"itemhotbkcolor", ParseColor, SetMember(&I::dwHotBkColor)},
      {"itemdisabledtextcolor", ParseColor, SetMember(&I::dwDisabledTextColor)},
      {"itembkimage", SetMember(&I::sBkImage)},
      {"itemselectedimage", SetMember(&I::sSelectedImage)},
      {"itemhotimage", SetMember(&I::sHotImage)},
      {"itemshowhtml", accepted},
      {"itemlinecolor", accepted},
      {"itemshowrowline", accepted},
      {"itemshowcolumnline", accepted},
  };
  return kAttributes.Apply(*info, name, value);
}

namespace {

// Item events: hot tracking, and a press selects the item through its owner.
bool HandleItemEvent(CControlUI* control, IListItemUI* item, bool* hot, TEventUI& event) {
  // Returning true tells the caller the event is consumed, so it skips its base class handling.
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      // A press on a disabled or ownerless item is still consumed below, so it never reaches the
      // base control.
      if (control->IsEnabled() && item->GetOwner()) {
        CPaintManagerUI* manager = control->GetManager();
        // Selection happens before the itemclick notify, so a handler of itemclick already sees
        // the new selection.
        item->GetOwner()->SelectItem(item->GetIndex(), true);
        if (manager)
          manager->SendNotify(control, DUI_MSGTYPE_ITEMCLICK);
      }
      return true;
    case UIEVENT_MOUSEENTER:
      *hot = control->IsEnabled();
      control->Invalidate();
      return true;
    case UIEVENT_MOUSELEAVE:
      *hot = false;
      control->Invalidate();
      return true;
    // Keys and the wheel are passed to the owner, so the arrow keys move the list's selection
    // while an item has focus. With no owner, they fall through to the control.
    case UIEVENT_KEYDOWN:
    case UIEVENT_SCROLLWHEEL:
      if (item->GetOwner()) {
        item->GetOwner()->DoEvent(event);
        return true;
      }
      return false;
    default:
      return false;
  }
}

// Priority runs selected, then hot, then normal. A zero color counts as unset and falls to the
// next one, and a zero result makes the caller paint its own background instead.
gfx::Color ItemBkColor(IListItemUI* item, bool hot) {
  IListOwnerUI* owner = item->GetOwner();
  if (!owner)
    return 0;
  TListInfoUI* info = owner->GetListInfo();
  if (item->IsSelected() && info->dwSelectedBkColor)
    return info->dwSelectedBkColor;
  if (hot && info->dwHotBkColor)
    return info->dwHotBkColor;
  return info->dwBkColor;
}

// An item activated through assistive technology or the keyboard is selected by its owner.
bool SelectThroughOwner(IListItemUI* item) {
  // False when there is no owner or the owner refuses the index, for example one at or past its
  // item count.
  return item->GetOwner() && item->GetOwner()->SelectItem(item->GetIndex());
}

// What an item adds to its control's accessible states.
uint32_t ItemAccessibleStates(const IListItemUI* item) {
  return kAccessibleSelectable | (item->IsSelected() ? kAccessibleSelected : 0);
}

}  // namespace

// The static_cast returns the IListItemUI subobject, whose address can differ from this because
// IListItemUI is a second base; callers cast the void* straight to IListItemUI*.
void* CListLabelElementUI::GetInterface(std::string_view name) {
  if (name == "ListItem")
    return static_cast<IListItemUI*>(this);
  if (name == "ListLabelElement" || name == "ListElement")
    return this;
  return CLabelUI::GetInterface(name);
}

// Returns true even when the state is unchanged; only a real change repaints and raises the
// accessible states event.
bool CListLabelElementUI::Select(bool select) {
  if (selected_ == select)
    return true;
  selected_ = select;
  Invalidate();
  NotifyAccessible(AccessibleEvent::kStates);
  return true;
}

// The && short-circuits, so the owner is asked to select only when the label's own activation
// succeeds.
bool CListLabelElementUI::Activate() { return CLabelUI::Activate() && SelectThroughOwner(this); }

uint32_t CListLabelElementUI::GetAccessibleStates() const {
  return CLabelUI::GetAccessibleStates() | ItemAccessibleStates(this);
}

// Without a fixed height and with an owner, the height comes from the list's font: for example, a
// 16-pixel font with padding 2 and 2 at scale 1 gives 16 + 8 + 2 + 2 = 28. The width stays as the
// label estimated it.
Size CListLabelElementUI::EstimateSize(Size available) {
  Size sz = CLabelUI::EstimateSize(available);
  if (GetFixedHeight() == 0 && owner_) {
    gfx::FontMetrics m = gfx::GetFontMetrics(
        manager_ ? manager_->GetFont(owner_->GetListInfo()->nFont) : gfx::Font{});
    Rect pad = owner_->GetListInfo()->rcTextPadding;
    sz.cy = static_cast<int>(m.height) + 8 + Scale(pad.top) + Scale(pad.bottom);
  }
  return sz;
}

void CListLabelElementUI::DoEvent(TEventUI& event) {
  if (HandleItemEvent(this, this, &hot_, event))
    return;
  CLabelUI::DoEvent(event);
}

void CListLabelElementUI::PaintBkColor(gfx::Canvas& canvas) {
  gfx::Color c = ItemBkColor(this, hot_);
  if (c)
    render::FillColor(canvas, rc_item_, c, GetBorderRound());
  else
    CLabelUI::PaintBkColor(canvas);
}

// The color starts from the list's text color, else the manager's default, else opaque black. Then
// disabled, selected and hot override it in that order, each only when set.
void CListLabelElementUI::PaintText(gfx::Canvas& canvas) {
  if (!owner_) {
    CLabelUI::PaintText(canvas);
    return;
  }
  TListInfoUI* info = owner_->GetListInfo();
  gfx::Color color = info->dwTextColor ? info->dwTextColor
                                       : (manager_ ? manager_->GetDefaultFontColor() : 0xff000000);
  if (!IsEnabled() && info->dwDisabledTextColor)
    color = info->dwDisabledTextColor;
  else if (selected_ && info->dwSelectedTextColor)
    color = info->dwSelectedTextColor;
  else if (hot_ && info->dwHotTextColor)
    color = info->dwHotTextColor;
  Rect pad{Scale(info->rcTextPadding.left), Scale(info->rcTextPadding.top),
           Scale(info->rcTextPadding.right), Scale(info->rcTextPadding.bottom)};
  // The list's font is used when nFont is 0 or more; the default of -1 falls back to the label's
  // own font.
  render::DrawText(canvas, manager_, rc_item_.Inset(pad.left, pad.top, pad.right, pad.bottom),
                   GetDisplayText(), color, info->nFont >= 0 ? info->nFont : font_,
                   info->uTextStyle);
}

void* CListContainerElementUI::GetInterface(std::string_view name) {
  if (name == "ListItem")
    return static_cast<IListItemUI*>(this);
  if (name == "ListContainerElement" || name == "ListElement")
    return this;
  return CHorizontalLayoutUI::GetInterface(name);
}

// Same contract as the label item: true even when unchanged, repaint and accessible notify only on
// change.
bool CListContainerElementUI::Select(bool select) {
  if (selected_ == select)
    return true;
  selected_ = select;
  Invalidate();
  NotifyAccessible(AccessibleEvent::kStates);
  return true;
}

bool CListContainerElementUI::Activate() {
  return CHorizontalLayoutUI::Activate() && SelectThroughOwner(this);
}

uint32_t CListContainerElementUI::GetAccessibleStates() const {
  return CHorizontalLayoutUI::GetAccessibleStates() | ItemAccessibleStates(this);
}

void CListContainerElementUI::DoEvent(TEventUI& event) {
  if (HandleItemEvent(this, this, &hot_, event))
    return;
  CHorizontalLayoutUI::DoEvent(event);
}

void CListContainerElementUI::PaintBkColor(gfx::Canvas& canvas) {
  gfx::Color c = ItemBkColor(this, hot_);
  if (c)
    render::FillColor(canvas, rc_item_, c, GetBorderRound());
  else
    CHorizontalLayoutUI::PaintBkColor(canvas);
}

void* CListHeaderItemUI::GetInterface(std::string_view name) {
  if (name == "ListHeaderItem")
    return this;
  return CButtonUI::GetInterface(name);
}

void* CListHeaderUI::GetInterface(std::string_view name) {
  if (name == "ListHeader")
    return this;
  return CHorizontalLayoutUI::GetInterface(name);
}

// When the layout reports no height, the tallest child's estimate is used; for example, children
// 20 and 24 tall give 24. With no children the height stays 0.
Size CListHeaderUI::EstimateSize(Size available) {
  Size sz = CHorizontalLayoutUI::EstimateSize(available);
  if (sz.cy == 0) {
    for (int i = 0; i < GetCount(); ++i)
      sz.cy = std::max(sz.cy, GetItemAt(i)->EstimateSize(available).cy);
  }
  return sz;
}

// Lists scroll by default.
CListUI::CListUI() { EnableScrollBar(true); }

void* CListUI::GetInterface(std::string_view name) {
  if (name == "List")
    return this;
  if (name == "IListOwner")
    return static_cast<IListOwnerUI*>(this);
  return CVerticalLayoutUI::GetInterface(name);
}

// The header is child 0, so item indexing starts at child 1.
void CListUI::Reindex() { AssignListItems(this, this, header_ ? 1 : 0); }

bool CListUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

// A header always goes to child 0, whatever index is asked, and a second header is refused. Any
// other control is moved to come after the header, so index 0 puts it just below the header.
bool CListUI::AddAt(CControlUI* control, int index) {
  if (!control)
    return false;
  if (control->GetInterface("ListHeader")) {
    if (header_)
      return false;
    if (!CVerticalLayoutUI::AddAt(control, 0))
      return false;
    header_ = static_cast<CListHeaderUI*>(control->GetInterface("ListHeader"));
    if (cur_sel_ >= 0)
      Reindex();
    return true;
  }
  if (!CVerticalLayoutUI::AddAt(control, std::max(index, header_ ? 1 : 0)))
    return false;
  // Items after the insertion point each move one place down, so every index is reassigned.
  Reindex();
  return true;
}

bool CListUI::Remove(CControlUI* control, bool do_not_destroy) {
  int index = GetItemIndex(control);
  if (index < 0)
    return false;
  return RemoveAt(index, do_not_destroy);
}

bool CListUI::RemoveAt(int index, bool do_not_destroy) {
  CControlUI* control = GetItemAt(index);
  if (!control)
    return false;
  // header_ is cleared before the item position is computed, so removing the header is counted
  // from child 0.
  if (header_ && control == header_)
    header_ = nullptr;
  int item = index - (header_ ? 1 : 0);
  if (!CVerticalLayoutUI::RemoveAt(index, do_not_destroy))
    return false;
  // Removing the selected item clears the selection, and removing one above it shifts the
  // selection up; for example, selection 3 becomes 2 after item 1 is removed.
  if (item == cur_sel_)
    cur_sel_ = -1;
  else if (item < cur_sel_)
    --cur_sel_;
  Reindex();
  return true;
}

void CListUI::RemoveAll() {
  // Both are reset before the children are removed, because both refer to children that are about
  // to leave the list.
  header_ = nullptr;
  cur_sel_ = -1;
  CVerticalLayoutUI::RemoveAll();
}

// Selecting the current index returns true without a notify. Any negative index clears the
// selection to -1, and an index at or past the item count fails with nothing changed. The notify
// carries the new index as wParam and the old one as lParam, -1 meaning none.
bool CListUI::SelectItem(int index, bool take_focus) {
  if (index == cur_sel_)
    return true;
  if (index >= ItemCount())
    return false;
  int old = cur_sel_;
  if (old >= 0) {
    if (auto* item =
            static_cast<IListItemUI*>(GetItemAt(ChildIndex(old))->GetInterface("ListItem")))
      item->Select(false);
  }
  cur_sel_ = index < 0 ? -1 : index;
  if (cur_sel_ >= 0) {
    CControlUI* control = GetItemAt(ChildIndex(cur_sel_));
    if (auto* item = static_cast<IListItemUI*>(control->GetInterface("ListItem")))
      item->Select(true);
    // Presses and arrow keys pass true. Activation through SelectThroughOwner uses the default
    // false, so it leaves focus where it is.
    if (take_focus)
      control->SetFocus();
  }
  if (manager_)
    manager_->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<uintptr_t>(cur_sel_), old);
  return true;
}

// Up and Down move the selection by one and stop at the ends. With no selection (-1), Down selects
// item 0 and Up does nothing. All other events go to the layout.
void CListUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_KEYDOWN) {
    if (event.chKey == VK_UP && cur_sel_ > 0) {
      SelectItem(cur_sel_ - 1, true);
      return;
    }
    if (event.chKey == VK_DOWN && cur_sel_ + 1 < ItemCount()) {
      SelectItem(cur_sel_ + 1, true);
      return;
    }
  }
  CVerticalLayoutUI::DoEvent(event);
}

void CListUI::SetAttribute(std::string_view name, std::string_view value) {
  static const AttributeTable<CListUI> kAttributes{
      {"header",
       [](CListUI& c, std::string_view v) {
         // This only hides a header that has already been added; any other value does nothing.
         if (v == "hidden" && c.header_)
           c.header_->SetVisible(false);
       }},
  };
  // The "item..." names are tried first and repaint the list, then the list's own table, then the
  // layout's attributes.
  if (SetListInfoAttribute(&info_, name, value))
    Invalidate();
  else if (!kAttributes.Apply(*this, name, value))
    CVerticalLayoutUI::SetAttribute(name, value);
}

}  // namespace ui
