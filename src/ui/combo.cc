/*
 * The combo keeps its items in a vertical layout it owns as the drop box, not in its own child
 * list, and forwards the item operations to it. cur_sel_ indexes into that drop box and is kept in
 * step when items are removed. dropped_ records whether the paint manager is showing the drop box
 * as its popup. Activate sizes and places the box below or above the combo and hands it to the
 * manager, whose close callback clears dropped_. Events, attributes and painting all read this
 * shared selection and drop state.
 */
#include "ui/combo.h"

#include "ui/attributetable.h"
#include "ui/paintmanager.h"
#include "ui/render.h"
#include "ui/uiutil.h"

namespace ui {

// The combo is set as the drop box's parent, so events the box passes upward reach the combo.
CComboUI::CComboUI() : drop_(std::make_unique<CVerticalLayoutUI>()) {
  drop_->EnableScrollBar(true);
  drop_->SetBkColor(0xffffffff);
  drop_->SetParent(this);
  drop_->SetAccessibleRole(AccessibleRole::kList);
  cursor_ = Cursor::kHand;
}

// An open popup is closed first so the manager is not left showing the box, and the box goes
// through ReapObjects before reset deletes it.
CComboUI::~CComboUI() {
  FireDestroy();
  if (manager_ && dropped_)
    manager_->ClosePopup();
  if (manager_)
    manager_->ReapObjects(drop_.get());
  drop_.reset();
}

void* CComboUI::GetInterface(std::string_view name) {
  if (name == "Combo")
    return this;
  if (name == "IListOwner")
    return static_cast<IListOwnerUI*>(this);
  return CContainerUI::GetInterface(name);
}

// Appending means inserting at the drop box's current count, after the last item.
bool CComboUI::Add(CControlUI* control) { return AddAt(control, drop_->GetCount()); }

bool CComboUI::AddAt(CControlUI* control, int index) {
  // On failure nothing else changes.
  if (!drop_->AddAt(control, index))
    return false;
  AssignListItems(drop_.get(), this);
  return true;
}

bool CComboUI::Remove(CControlUI* control, bool do_not_destroy) {
  int index = drop_->GetItemIndex(control);
  if (index < 0)
    return false;
  return RemoveAt(index, do_not_destroy);
}

bool CComboUI::RemoveAt(int index, bool do_not_destroy) {
  if (!drop_->RemoveAt(index, do_not_destroy))
    return false;
  // Keeps cur_sel_ naming the same item: with selection 3, removing index 1 gives 2, removing
  // index 5 leaves 3, and removing index 3 clears the selection.
  if (index == cur_sel_)
    cur_sel_ = -1;
  else if (index < cur_sel_)
    --cur_sel_;
  AssignListItems(drop_.get(), this);
  Invalidate();
  return true;
}

void CComboUI::RemoveAll() {
  // The popup is closed before the box empties. The selection resets to -1 without an itemselect
  // notification.
  CloseDropBox();
  drop_->RemoveAll();
  cur_sel_ = -1;
  Invalidate();
}

CControlUI* CComboUI::GetItem(int index) const { return drop_->GetItemAt(index); }
int CComboUI::GetItemCount() const { return drop_->GetCount(); }

// The take-focus argument is ignored. The drop box closes even when the index is unchanged, and
// choosing the current index returns true with no notification.
bool CComboUI::SelectItem(int index, bool) {
  CloseDropBox();
  if (index == cur_sel_)
    return true;
  // Indexes at or past the count are rejected, but negative ones pass and clear the selection: -5
  // becomes -1.
  if (index >= GetItemCount())
    return false;
  int old = cur_sel_;
  // An item that does not expose "ListItem" can still be selected; it just gets no Select call.
  if (old >= 0)
    if (auto* item = static_cast<IListItemUI*>(GetItem(old)->GetInterface("ListItem")))
      item->Select(false);
  cur_sel_ = index < 0 ? -1 : index;
  if (cur_sel_ >= 0)
    if (auto* item = static_cast<IListItemUI*>(GetItem(cur_sel_)->GetInterface("ListItem")))
      item->Select(true);
  Invalidate();
  NotifyAccessible(AccessibleEvent::kName);
  if (manager_)
    manager_->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<uintptr_t>(cur_sel_), old);
  return true;
}

std::string CComboUI::GetAccessibleName() const {
  // An explicit accessible name wins; otherwise the label beside the combo, and failing that the
  // shown text.
  if (!accessible_name_.empty())
    return CControlUI::GetAccessibleName();
  std::string name = LabelBeside();
  return name.empty() ? GetText() : name;
}

uint32_t CComboUI::GetAccessibleStates() const {
  return CContainerUI::GetAccessibleStates() | kAccessibleExpandable |
         (dropped_ ? kAccessibleExpanded : 0);
}

// drop_size_ is stored unscaled and scaled on read. With the default {0, 150}, the width follows
// the combo and the height is capped at 150 before scaling.
Size CComboUI::GetDropBoxSize() const { return {Scale(drop_size_.cx), Scale(drop_size_.cy)}; }
void CComboUI::SetDropBoxSize(Size size) { drop_size_ = size; }

bool CComboUI::Activate() {
  if (!CContainerUI::Activate() || !manager_)
    return false;
  // Activate toggles, so a second activation closes an open box.
  if (dropped_) {
    CloseDropBox();
    return true;
  }
  Size sz = GetDropBoxSize();
  // A width of zero or less falls back to the combo's own width.
  int width = sz.cx > 0 ? sz.cx : rc_item_.width();
  // The height follows the items, up to the drop box's size.
  int content = 0;
  for (int i = 0; i < drop_->GetCount(); ++i) {
    CControlUI* c = drop_->GetItemAt(i);
    if (c->IsVisible())
      content += c->EstimateSize({width, 0}).cy + drop_->GetChildPadding();
  }
  Rect inset = drop_->GetInset();
  content += inset.top + inset.bottom;
  // Continuing the example, a cap of 150 gives 66, while ten such items (220) are cut to 150. The
  // max keeps a capped box at least 1 high. A cap of zero or less leaves the content height
  // uncapped.
  int height = sz.cy > 0 ? std::min(sz.cy, std::max(content, 1)) : content;
  Rect rc{rc_item_.left, rc_item_.bottom, rc_item_.left + width, rc_item_.bottom + height};
  Size client = manager_->GetClientSize();
  // The box flips above the combo only when it would pass the client bottom and fits above.
  // Otherwise it stays below, even if clipped.
  if (rc.bottom > client.cy && rc_item_.top - height >= 0)
    rc = {rc_item_.left, rc_item_.top - height, rc_item_.left + width, rc_item_.top};
  // dropped_ is set before ShowPopup. The callback clears it however the popup closes, repaints
  // the arrow state and reports the change.
  dropped_ = true;
  manager_->ShowPopup(drop_.get(), rc, this, [this] {
    dropped_ = false;
    Invalidate();
    NotifyAccessible(AccessibleEvent::kStates);
  });
  NotifyAccessible(AccessibleEvent::kStates);
  manager_->SendNotify(this, DUI_MSGTYPE_DROPDOWN);
  Invalidate();
  return true;
}

void CComboUI::CloseDropBox() {
  // Only the manager's popup that is this drop box is closed, so another control's popup is left
  // alone. dropped_ is cleared either way.
  if (dropped_ && manager_ && manager_->GetPopup() == drop_.get())
    manager_->ClosePopup();
  dropped_ = false;
}

std::string CComboUI::GetText() const {
  // text_ shows only while nothing is selected.
  if (cur_sel_ < 0)
    return text_;
  return GetItem(cur_sel_)->GetText();
}

void CComboUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  CContainerUI::SetManager(manager, parent, init);
  // The drop box is not in items_, so the container's SetManager never reaches it; it is forwarded
  // here with the combo as parent.
  drop_->SetManager(manager, this, init);
}

void CComboUI::SetEnabled(bool enabled) {
  CContainerUI::SetEnabled(enabled);
  if (!enabled) {
    // Disabling drops the hot and pushed look and closes the box.
    button_state_ = 0;
    CloseDropBox();
  }
}

CControlUI* CComboUI::FindControl(FindControlProc proc, void* data, uint32_t flags) {
  // A hit test stops at the combo itself, so clicks on its rectangle never land on drop-box items.
  // Other searches fall through into the items.
  if (flags & UIFIND_HITTEST)
    return CControlUI::FindControl(proc, data, flags);
  if (CControlUI* c = CControlUI::FindControl(proc, data, flags))
    return c;
  return drop_->FindControl(proc, data, flags);
}

void CComboUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
      if (IsEnabled() && rc_item_.Contains(event.ptMouse)) {
        // The press toggles the drop box through Activate.
        button_state_ |= UISTATE_PUSHED | UISTATE_CAPTURED;
        Invalidate();
        Activate();
      }
      return;
    case UIEVENT_BUTTONUP:
      // The release clears pushed and captured wherever the mouse is.
      button_state_ &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
      Invalidate();
      return;
    case UIEVENT_MOUSEENTER:
      if (IsEnabled()) {
        button_state_ |= UISTATE_HOT;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSELEAVE:
      button_state_ &= ~UISTATE_HOT;
      Invalidate();
      return;
    case UIEVENT_KEYDOWN:
      if ((event.chKey == VK_RETURN || event.chKey == VK_SPACE) && IsEnabled()) {
        Activate();  // opens or closes the drop box
        return;
      }
      // Up and Down move the selection by one without wrapping, open or closed. With no selection,
      // Down picks item 0 while Up does nothing.
      if (event.chKey == VK_UP && cur_sel_ > 0) {
        SelectItem(cur_sel_ - 1);
        return;
      }
      if (event.chKey == VK_DOWN && cur_sel_ + 1 < GetItemCount()) {
        SelectItem(cur_sel_ + 1);
        return;
      }
      if (event.chKey == VK_ESCAPE) {
        CloseDropBox();
        return;
      }
      break;
    case UIEVENT_SCROLLWHEEL:
      // While the drop box is open the wheel scrolls it and goes no further. It must not be
      // handed to the drop box as an event: with nothing to scroll the box passes the wheel
      // up to its parent, this combo, which would hand it back.
      if (dropped_) {
        CScrollBarUI* bar = drop_->GetVerticalScrollBar();
        if (bar && bar->IsVisible() && bar->IsEnabled())
          event.wParam == SB_LINEUP ? drop_->LineUp() : drop_->LineDown();
        return;
      }
      break;
    default:
      break;
  }
  CContainerUI::DoEvent(event);
}

void CComboUI::SetAttribute(std::string_view name, std::string_view value) {
  using C = CComboUI;
  // The table is built once and shared by all combos. "selectedid" and "cursel" both select by
  // index.
  static const AttributeTable<C> kAttributes{
      {"dropbox", [](C& c, std::string_view v) { c.drop_->ApplyAttributeList(v); }},
      {"dropboxsize", ParseSize, &C::SetDropBoxSize},
      {"textpadding", ParseRect, SetMember(&C::text_padding_)},
      {"font", ParseInt, SetMember(&C::font_)},
      {"textcolor", ParseColor, SetMember(&C::text_color_)},
      {"disabledtextcolor", ParseColor, SetMember(&C::disabled_text_color_)},
      {"showtext", ParseBool, SetMember(&C::show_text_)},
      {"normalimage", SetMember(&C::normal_image_)},
      {"hotimage", SetMember(&C::hot_image_)},
      {"pushedimage", SetMember(&C::pushed_image_)},
      {"disabledimage", SetMember(&C::disabled_image_)},
      {"selectedid", ParseInt, [](C& c, int index) { c.SelectItem(index); }},
      {"cursel", ParseInt, [](C& c, int index) { c.SelectItem(index); }},
  };
  // List-info attributes are tried first, then this table, then the container's.
  if (SetListInfoAttribute(&info_, name, value))
    Invalidate();
  else if (!kAttributes.Apply(*this, name, value))
    CContainerUI::SetAttribute(name, value);
}

void CComboUI::PaintStatusImage(gfx::Canvas& canvas) {
  const std::string* image = nullptr;
  // Pushed wins while the box is open. Hot applies only when enabled and not pushed.
  if (!IsEnabled())
    image = &disabled_image_;
  else if ((button_state_ & UISTATE_PUSHED) || dropped_)
    image = &pushed_image_;
  else if (button_state_ & UISTATE_HOT)
    image = &hot_image_;
  // An unset image, or one DrawImage cannot draw, falls back to the normal image.
  if (image && !image->empty() && DrawImage(canvas, *image))
    return;
  if (!normal_image_.empty())
    DrawImage(canvas, normal_image_);
}

void CComboUI::PaintText(gfx::Canvas& canvas) {
  if (!show_text_)
    return;
  // The selected item's display text replaces the combo's own.
  std::string text = cur_sel_ >= 0 ? GetItem(cur_sel_)->GetDisplayText() : GetDisplayText();
  Rect pad{Scale(text_padding_.left), Scale(text_padding_.top), Scale(text_padding_.right),
           Scale(text_padding_.bottom)};
  // Zero means an unset color. The disabled color applies only when set; otherwise the text color,
  // then the manager's default font color, then opaque black.
  gfx::Color color =
      !IsEnabled() && disabled_text_color_
          ? disabled_text_color_
          : (text_color_ ? text_color_ : (manager_ ? manager_->GetDefaultFontColor() : 0xff000000));
  // The text is one line, vertically centered, with an ellipsis when it overflows and no prefix
  // handling.
  render::DrawText(canvas, manager_, rc_item_.Inset(pad.left, pad.top, pad.right, pad.bottom), text,
                   color, font_,
                   gfx::text_format::kSingleLine | gfx::text_format::kVCenter |
                       gfx::text_format::kEndEllipsis | gfx::text_format::kNoPrefix);
}

}  // namespace ui
