/*
 * Implements a pressable button, an option with a selected state and an optional group, and a
 * checkbox built on the option. Mouse and key events in DoEvent set the hot, pushed and captured
 * bits of button_state_, and the paint, colour and font methods read those bits to choose what to
 * draw. Activate sends "click"; the option's Activate then selects or toggles it. Grouped options
 * are listed with the paint manager, and that list drives both deselecting the others and
 * arrow-key moves. Each SetAttribute tries its own static table first and hands unknown names to
 * its base class.
 */
#include "ui/button.h"

#include <algorithm>

#include "ui/attributetable.h"
#include "ui/paintmanager.h"
#include "ui/render.h"
#include "ui/uiutil.h"

namespace ui {

using namespace gfx::text_format;

CButtonUI::CButtonUI() {
  text_style_ = kSingleLine | kVCenter | kCenter | kNoPrefix;
  cursor_ = Cursor::kHand;
}

void* CButtonUI::GetInterface(std::string_view name) {
  if (name == "Button")
    return this;
  return CLabelUI::GetInterface(name);
}

uint32_t CButtonUI::GetControlFlags() const {
  // Both flags are worked out again on each call, so they follow keyboard and enable changes
  // without any stored copy.
  return (IsKeyboardEnabled() ? UIFLAG_TABSTOP : 0) | (IsEnabled() ? UIFLAG_SETCURSOR : 0);
}

bool CButtonUI::Activate() {
  // The base class decides whether activation may happen. Without a manager, activation still
  // succeeds but no "click" is sent.
  if (!CLabelUI::Activate())
    return false;
  if (manager_)
    manager_->SendNotify(this, DUI_MSGTYPE_CLICK);
  return true;
}

void CButtonUI::SetEnabled(bool enabled) {
  CLabelUI::SetEnabled(enabled);
  // Clearing every state bit drops captured along with pushed and hot. A button disabled in the
  // middle of a press therefore neither stays drawn pushed nor activates on release.
  if (!enabled)
    button_state_ = 0;
}

void CButtonUI::DoEvent(TEventUI& event) {
  // With the mouse disabled, mouse events go to the parent so it can handle presses over the
  // button. A button without a parent falls back to the label's handling.
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (parent_)
      parent_->DoEvent(event);
    else
      CLabelUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
      // Focus changes go to the label first, then repaint, because focus selects the focused
      // image, text colour and font.
      CLabelUI::DoEvent(event);
      Invalidate();
      return;
    case UIEVENT_KEYDOWN:
      // Space or Return activates the button as a click does, but only while it is enabled and
      // keyboard-enabled. Any other key falls through to the label.
      if (IsKeyboardEnabled() && IsEnabled() &&
          (event.chKey == VK_SPACE || event.chKey == VK_RETURN)) {
        Activate();
        return;
      }
      break;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      // Captured makes later moves and the release count even outside the rect. A double click is
      // treated as a press, so rapid clicks each push the button.
      if (rc_item_.Contains(event.ptMouse) && IsEnabled()) {
        button_state_ |= UISTATE_PUSHED | UISTATE_CAPTURED;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSEMOVE:
      if (button_state_ & UISTATE_CAPTURED) {
        // While captured, pushed follows the pointer: dragging out draws the button unpushed, and
        // dragging back in draws it pushed again.
        if (rc_item_.Contains(event.ptMouse))
          button_state_ |= UISTATE_PUSHED;
        else
          button_state_ &= ~UISTATE_PUSHED;
        Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP:
      if (button_state_ & UISTATE_CAPTURED) {
        // Both bits are cleared before activating, so a click handler sees the normal state. For
        // example, press inside, drag out, release: no click is sent.
        button_state_ &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
        Invalidate();
        if (rc_item_.Contains(event.ptMouse) && IsEnabled())
          Activate();
      }
      return;
    case UIEVENT_MOUSEENTER:
      if (IsEnabled()) {
        button_state_ |= UISTATE_HOT;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSELEAVE:
      if (button_state_ & UISTATE_HOT) {
        button_state_ &= ~UISTATE_HOT;
        Invalidate();
      }
      return;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

// Focused and disabled come from the control itself rather than from events. This runs before the
// status image is chosen so those two bits are current.
void CButtonUI::RefreshStateFlags() {
  if (IsFocused())
    button_state_ |= UISTATE_FOCUSED;
  else
    button_state_ &= ~UISTATE_FOCUSED;
  if (!IsEnabled())
    button_state_ |= UISTATE_DISABLED;
  else
    button_state_ &= ~UISTATE_DISABLED;
}

void CButtonUI::PaintBkColor(gfx::Canvas& canvas) {
  gfx::Color color = 0;
  // Disabled wins over pushed, and pushed wins over hot. A colour of 0 means unset and falls
  // through to the label's background.
  if (!IsEnabled())
    color = disabled_bk_color_;
  else if (button_state_ & UISTATE_PUSHED)
    color = pushed_bk_color_;
  else if (button_state_ & UISTATE_HOT)
    color = hot_bk_color_;
  if (color) {
    render::FillColor(canvas, rc_item_, color, GetBorderRound());
    return;
  }
  CLabelUI::PaintBkColor(canvas);
}

void CButtonUI::PaintStatusImage(gfx::Canvas& canvas) {
  RefreshStateFlags();
  const std::string* image = nullptr;
  // If the chosen image is empty or fails to draw, the normal image is drawn instead. For example,
  // a hot button with an empty hot image shows the normal image.
  if (button_state_ & UISTATE_DISABLED)
    image = &disabled_image_;
  else if (button_state_ & UISTATE_PUSHED)
    image = &pushed_image_;
  else if (button_state_ & UISTATE_HOT)
    image = &hot_image_;
  else if (button_state_ & UISTATE_FOCUSED)
    image = &focused_image_;
  if (image && !image->empty() && DrawImage(canvas, *image))
    return;
  if (!normal_image_.empty())
    DrawImage(canvas, normal_image_);
}

void CButtonUI::PaintForeImage(gfx::Canvas& canvas) {
  // The pushed fore image wins over the hot one. If the chosen image fails to draw, the label's
  // fore image is painted instead.
  if ((button_state_ & UISTATE_PUSHED) && !pushed_fore_image_.empty()) {
    if (DrawImage(canvas, pushed_fore_image_))
      return;
  } else if ((button_state_ & UISTATE_HOT) && !hot_fore_image_.empty()) {
    if (DrawImage(canvas, hot_fore_image_))
      return;
  }
  CLabelUI::PaintForeImage(canvas);
}

gfx::Color CButtonUI::CurrentTextColor() const {
  // A disabled button uses the label's colour and ignores every state colour. A state colour of 0
  // counts as unset.
  if (!IsEnabled())
    return CLabelUI::CurrentTextColor();
  if ((button_state_ & UISTATE_PUSHED) && pushed_text_color_)
    return pushed_text_color_;
  if ((button_state_ & UISTATE_HOT) && hot_text_color_)
    return hot_text_color_;
  if (IsFocused() && focused_text_color_)
    return focused_text_color_;
  return CLabelUI::CurrentTextColor();
}

int CButtonUI::CurrentFont() const {
  // A font of -1 means unset. For example, with hot_font_ = 2 and the button hot but not pushed,
  // the result is 2; otherwise it is font_.
  if ((button_state_ & UISTATE_PUSHED) && pushed_font_ >= 0)
    return pushed_font_;
  if ((button_state_ & UISTATE_HOT) && hot_font_ >= 0)
    return hot_font_;
  if (IsFocused() && focused_font_ >= 0)
    return focused_font_;
  return font_;
}

void CButtonUI::SetNormalImage(std::string_view d) {
  normal_image_ = std::string(d);
  Invalidate();
}
void CButtonUI::SetHotImage(std::string_view d) {
  hot_image_ = std::string(d);
  Invalidate();
}
void CButtonUI::SetPushedImage(std::string_view d) {
  pushed_image_ = std::string(d);
  Invalidate();
}
void CButtonUI::SetDisabledImage(std::string_view d) {
  disabled_image_ = std::string(d);
  Invalidate();
}

void CButtonUI::SetAttribute(std::string_view name, std::string_view value) {
  using C = CButtonUI;
  // The table is built once, on the first call. Both spellings of the focused font set the same
  // member.
  static const AttributeTable<C> kAttributes{
      {"normalimage", &C::SetNormalImage},
      {"hotimage", &C::SetHotImage},
      {"pushedimage", &C::SetPushedImage},
      {"focusedimage", SetMember(&C::focused_image_)},
      {"disabledimage", &C::SetDisabledImage},
      {"hotforeimage", SetMember(&C::hot_fore_image_)},
      {"pushedforeimage", SetMember(&C::pushed_fore_image_)},
      {"hotbkcolor", ParseColor, SetMember(&C::hot_bk_color_)},
      {"pushedbkcolor", ParseColor, SetMember(&C::pushed_bk_color_)},
      {"disabledbkcolor", ParseColor, SetMember(&C::disabled_bk_color_)},
      {"hottextcolor", ParseColor, SetMember(&C::hot_text_color_)},
      {"pushedtextcolor", ParseColor, SetMember(&C::pushed_text_color_)},
      {"focusedtextcolor", ParseColor, SetMember(&C::focused_text_color_)},
      {"hotfont", ParseInt, SetMember(&C::hot_font_)},
      {"pushedfont", ParseInt, SetMember(&C::pushed_font_)},
      {"focusedfont", ParseInt, SetMember(&C::focused_font_)},
      {"focuedfont", ParseInt, SetMember(&C::focused_font_)},  // misspelt in older skins
  };
  if (!kAttributes.Apply(*this, name, value))
    CLabelUI::SetAttribute(name, value);
}

// ---- COptionUI

COptionUI::~COptionUI() {
  FireDestroy();
  // Leaving the group keeps the manager's list free of a pointer to the destroyed option.
  if (manager_ && !group_.empty())
    manager_->RemoveOptionGroup(group_, this);
}

void* COptionUI::GetInterface(std::string_view name) {
  if (name == "Option")
    return this;
  return CButtonUI::GetInterface(name);
}

void COptionUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  CButtonUI::SetManager(manager, parent, init);
  // The option joins its group only on init with a manager; SetGroup handles later changes of
  // group.
  if (init && manager_ && !group_.empty())
    manager_->AddOptionGroup(group_, this);
}

void COptionUI::SetGroup(std::string_view group) {
  // Setting the same group again is a no-op, which avoids removing and re-adding the option.
  if (group_ == group)
    return;
  if (manager_ && !group_.empty())
    manager_->RemoveOptionGroup(group_, this);
  group_ = std::string(group);
  if (manager_ && !group_.empty())
    manager_->AddOptionGroup(group_, this);
  // Reapplies the current selection without events. If the option is selected, the other members
  // of the new group are deselected, so that group keeps a single selected option.
  Selected(selected_, false);
}

void COptionUI::Selected(bool selected, bool trigger_event) {
  // An unchanged value returns early, except for a selected option in a group with a manager.
  // Calling Selected(true) on an already selected radio still deselects the others (changed stays
  // false) but sends no notification.
  if (selected_ == selected && !(selected && !group_.empty() && manager_)) {
    return;
  }
  bool changed = selected_ != selected;
  selected_ = selected;
  if (selected_)
    button_state_ |= UISTATE_SELECTED;
  else
    button_state_ &= ~UISTATE_SELECTED;
  if (manager_) {
    if (!group_.empty()) {
      if (selected_) {
        if (const auto* group = manager_->GetOptionGroup(group_)) {
          auto members = *group;  // deselecting may not change the list, but be safe
          for (CControlUI* c : members) {
            // Non-options return null and are skipped. Members that are already deselected return
            // at once from the early check.
            auto* option = static_cast<COptionUI*>(c->GetInterface("Option"));
            if (option && option != this)
              option->Selected(false, trigger_event);
          }
        }
        // Only the newly selected option notifies. Each deselected member reaches the group branch
        // with selected_ false, so it sends nothing.
        if (changed && trigger_event)
          manager_->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED);
      }
    } else if (changed && trigger_event) {
      manager_->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED);
    }
  }
  Invalidate();
  // Accessibility is told only when the value actually changed.
  if (changed)
    NotifyAccessible(AccessibleEvent::kStates);
}

uint32_t COptionUI::GetAccessibleStates() const {
  // The option is always checkable, and its checked state follows selected_.
  return CButtonUI::GetAccessibleStates() | kAccessibleCheckable |
         (selected_ ? kAccessibleChecked : 0);
}

void COptionUI::DoEvent(TEventUI& event) {
  bool back = event.chKey == VK_LEFT || event.chKey == VK_UP;
  bool ahead = event.chKey == VK_RIGHT || event.chKey == VK_DOWN;
  // Only arrow key-downs in a grouped option with a manager are handled here; everything else goes
  // to the button.
  if (event.Type != UIEVENT_KEYDOWN || !(back || ahead) || group_.empty() || !manager_) {
    CButtonUI::DoEvent(event);
    return;
  }
  const auto* group = manager_->GetOptionGroup(group_);
  if (!group)
    return;
  // The group in tree order; options that cannot take the focus are passed over, and the ends
  // wrap around.
  std::vector<CControlUI*> members;
  for (CControlUI* c : *group)
    if (c->IsVisible() && c->IsEnabled() && c->IsKeyboardEnabled())
      members.push_back(c);
  auto here = std::find(members.begin(), members.end(), this);
  // If this option cannot take the focus itself, or fewer than two members can, nothing happens.
  if (here == members.end() || members.size() < 2)
    return;
  size_t n = members.size();
  size_t index = static_cast<size_t>(here - members.begin());
  // Moving back adds n-1, modulo n. With n=3, back from index 0 gives 2 (the last), and ahead from
  // index 2 gives 0 (the first).
  CControlUI* next = members[(index + (ahead ? 1 : n - 1)) % n];
  next->SetFocus();
  // Activating the next option selects it, which deselects this one through the group.
  next->Activate();
}

bool COptionUI::Activate() {
  if (!CButtonUI::Activate())
    return false;
  // In a group, activating always selects, so clicking the selected radio keeps it selected.
  // Without a group, activating toggles the option.
  if (!group_.empty())
    Selected(true);
  else
    Selected(!selected_);
  return true;
}

void COptionUI::PaintBkColor(gfx::Canvas& canvas) {
  // The selected colour takes precedence over every state colour of the button, the disabled one
  // included.
  if (selected_ && selected_bk_color_) {
    render::FillColor(canvas, rc_item_, selected_bk_color_, GetBorderRound());
    return;
  }
  CButtonUI::PaintBkColor(canvas);
}

void COptionUI::PaintStatusImage(gfx::Canvas& canvas) {
  if (selected_) {
    RefreshStateFlags();
    const std::string* image = &selected_image_;
    // The pushed and hot variants override the selected image only when they are set. If the
    // chosen image is empty or fails to draw, the button's own images are used.
    if ((button_state_ & UISTATE_PUSHED) && !selected_pushed_image_.empty())
      image = &selected_pushed_image_;
    else if ((button_state_ & UISTATE_HOT) && !selected_hot_image_.empty())
      image = &selected_hot_image_;
    if (!image->empty() && DrawImage(canvas, *image))
      return;
  }
  CButtonUI::PaintStatusImage(canvas);
}

void COptionUI::PaintForeImage(gfx::Canvas& canvas) {
  if (selected_ && !selected_fore_image_.empty() && DrawImage(canvas, selected_fore_image_))
    return;
  CButtonUI::PaintForeImage(canvas);
}

gfx::Color COptionUI::CurrentTextColor() const {
  // The selected colour applies only while the option is enabled; the selected font has no such
  // check.
  if (selected_ && IsEnabled() && selected_text_color_)
    return selected_text_color_;
  return CButtonUI::CurrentTextColor();
}

int COptionUI::CurrentFont() const {
  if (selected_ && selected_font_ >= 0)
    return selected_font_;
  return CButtonUI::CurrentFont();
}

void COptionUI::SetAttribute(std::string_view name, std::string_view value) {
  using C = COptionUI;
  static const AttributeTable<C> kAttributes{
      {"group", &C::SetGroup},
      {"selected", ParseBool, [](C& c, bool on) { c.Selected(on, false); }},
      {"selectedimage", SetMember(&C::selected_image_)},
      {"selectedhotimage", SetMember(&C::selected_hot_image_)},
      {"selectedpushedimage", SetMember(&C::selected_pushed_image_)},
      {"selectedforeimage", SetMember(&C::selected_fore_image_)},
      {"selectedbkcolor", ParseColor, SetMember(&C::selected_bk_color_)},
      {"selectedtextcolor", ParseColor, SetMember(&C::selected_text_color_)},
      {"selectedfont", ParseInt, SetMember(&C::selected_font_)},
  };
  if (!kAttributes.Apply(*this, name, value))
    CButtonUI::SetAttribute(name, value);
}

void* CCheckBoxUI::GetInterface(std::string_view name) {
  if (name == "CheckBox")
    return this;
  return COptionUI::GetInterface(name);
}

void CCheckBoxUI::SetAttribute(std::string_view name, std::string_view value) {
  static const AttributeTable<CCheckBoxUI> kAttributes{
      {"checked", ParseBool, [](CCheckBoxUI& c, bool on) { c.SetCheck(on, false); }},
  };
  if (!kAttributes.Apply(*this, name, value))
    COptionUI::SetAttribute(name, value);
}

}  // namespace ui
