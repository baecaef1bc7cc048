/*
 * Implements a single-line text field. text_ holds UTF-8, and the byte offsets anchor_ and caret_
 * mark the selection; SetSel and the boundary helpers keep both on character starts. Input arrives
 * through DoEvent. Presses and drags set the selection via IndexForPoint, keys move by whole
 * characters or edit through ReplaceSel, and typed, pasted or assigned text passes Sanitize and
 * the character limit. Every edit ends in Changed, which restarts the caret blink, repaints,
 * informs accessibility and sends a text-changed notification. EnsureCaretVisible keeps the
 * horizontal scroll_x_ so the caret stays inside TextRect. In password mode, display positions
 * count characters, each shown as '*'.
 */
#include "ui/richedit.h"

#include <algorithm>
#include <cmath>

#include "base/utfconvert.h"
#include "gfx/text.h"
#include "ui/attributetable.h"
#include "ui/paintmanager.h"
#include "ui/render.h"
#include "ui/resourcemanager.h"
#include "ui/uiutil.h"

namespace ui {

namespace {

size_t CharCount(std::string_view s) {
  size_t count = 0;
  char32_t code_point = 0;
  // Counts code points, each decode advancing by that character's byte length.
  for (size_t pos = 0; pos < s.size(); ++count)
    pos += base::DecodeUTF8CodePoint(s, pos, &code_point);
  return count;
}

// Drops line breaks and other control characters; a byte that starts no valid UTF-8 sequence
// becomes U+FFFD.
std::string Sanitize(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  char32_t code_point = 0;
  for (size_t pos = 0; pos < in.size();) {
    size_t length = base::DecodeUTF8CodePoint(in, pos, &code_point);
    // A byte that starts no valid sequence is written as the three-byte encoding of U+FFFD, so the
    // output stays valid UTF-8. Bytes below 0x20 and DEL are dropped, so "a\nb" becomes "ab".
    if (code_point == 0xFFFD)
      out += "\xEF\xBF\xBD";
    else if (code_point >= 0x20 && code_point != 0x7f)
      out.append(in.substr(pos, length));
    pos += length;
  }
  return out;
}

// The first `chars` characters of `s`.
std::string_view PrefixChars(std::string_view s, size_t chars) {
  size_t pos = 0;
  char32_t code_point = 0;
  // Asking for more characters than the string holds returns the whole string.
  for (; chars > 0 && pos < s.size(); --chars)
    pos += base::DecodeUTF8CodePoint(s, pos, &code_point);
  return s.substr(0, pos);
}

}  // namespace

CRichEditUI::CRichEditUI() {
  cursor_ = Cursor::kIBeam;
  resource_text_ = false;
}

CRichEditUI::~CRichEditUI() { FireDestroy(); }

void* CRichEditUI::GetInterface(std::string_view name) {
  if (name == "RichEdit")
    return this;
  return CContainerUI::GetInterface(name);
}

uint32_t CRichEditUI::GetControlFlags() const {
  // A disabled field reports no flags, so Tab skips it and it sets no cursor.
  return IsEnabled() ? UIFLAG_SETCURSOR | UIFLAG_TABSTOP : 0;
}

void CRichEditUI::SetText(std::string_view text) {
  // Cleaning and cutting to the limit come before the comparison. Setting the same text again
  // therefore sends no notification; any other text puts the caret at its end.
  std::string clean = Sanitize(text);
  if (limit_ > 0)
    clean = std::string(PrefixChars(clean, static_cast<size_t>(limit_)));
  if (clean == text_)
    return;
  text_ = std::move(clean);
  caret_ = anchor_ = text_.size();
  scroll_x_ = 0;
  EnsureCaretVisible();
  Changed();
}

std::string CRichEditUI::GetAccessibleName() const {
  // An explicit accessible name wins; otherwise the name is the label beside the field, else the
  // translated tip.
  if (!accessible_name_.empty())
    return CContainerUI::GetAccessibleName();
  std::string name = LabelBeside();
  if (name.empty() && !tip_.empty())
    name = CResourceManager::GetInstance().GetText(tip_);
  return name;
}

uint32_t CRichEditUI::GetAccessibleStates() const {
  uint32_t states = CContainerUI::GetAccessibleStates() | kAccessibleSingleLine;
  if (!read_only_)
    states |= kAccessibleEditable;
  return states;
}

int CRichEditUI::GetAccessibleCaret() const {
  // Assistive technology counts characters, not bytes. With "éa", where é takes 2 bytes, a caret_
  // of 3 reports 2.
  return static_cast<int>(CharCount(std::string_view(text_).substr(0, caret_)));
}

int CRichEditUI::GetAccessibleAnchor() const {
  return static_cast<int>(CharCount(std::string_view(text_).substr(0, anchor_)));
}

void CRichEditUI::SetAccessibleSelection(int anchor, int caret) {
  // Negative counts become 0, and counts past the end give the text's full length.
  auto offset = [this](int chars) {
    return PrefixChars(text_, static_cast<size_t>(std::max(chars, 0))).size();
  };
  SetSel(offset(anchor), offset(caret));
}

void CRichEditUI::SetEnabled(bool enabled) {
  CContainerUI::SetEnabled(enabled);
  // Disabling ends a drag in progress and drops the hot and pushed states.
  if (!enabled) {
    selecting_ = false;
    button_state_ = 0;
  }
  RestartCaretBlink();
}

void CRichEditUI::SetVisible(bool visible) {
  CContainerUI::SetVisible(visible);
  RestartCaretBlink();
}

void CRichEditUI::RestartCaretBlink() {
  // The caret shows at once, so it stays visible right after a move. It blinks only while the
  // field is focused, visible, enabled and editable; otherwise the timer is killed.
  caret_visible_ = true;
  if (!manager_)
    return;
  if (IsFocused() && IsVisible() && IsEnabled() && !read_only_)
    manager_->SetTimer(this, kCaretTimerId, kCaretBlinkMs);
  else
    manager_->KillTimer(this, kCaretTimerId);
}

void CRichEditUI::SetLimitText(int chars) {
  // Zero or a negative count means no limit. A smaller limit cuts the existing text through
  // SetText, which notifies.
  limit_ = std::max(0, chars);
  if (limit_ > 0 && CharCount(text_) > static_cast<size_t>(limit_))
    SetText(PrefixChars(text_, static_cast<size_t>(limit_)));
}

void CRichEditUI::SetPasswordMode(bool on) {
  password_ = on;
  Invalidate();
}
void CRichEditUI::SetReadOnly(bool on) {
  read_only_ = on;
  RestartCaretBlink();
  Invalidate();
}
void CRichEditUI::SetTipValue(std::string_view text) {
  tip_ = std::string(text);
  Invalidate();
}
void CRichEditUI::SetTipValueColor(gfx::Color c) {
  tip_color_ = c;
  Invalidate();
}
void CRichEditUI::SetTextColor(gfx::Color c) {
  text_color_ = c;
  Invalidate();
}
void CRichEditUI::SetFont(int id) {
  font_ = id;
  Invalidate();
}

size_t CRichEditUI::NextBoundary(size_t index) const {
  if (index >= text_.size())
    return text_.size();
  char32_t code_point = 0;
  // The min guards against a decoded length that runs past the end of the text.
  return std::min(index + base::DecodeUTF8CodePoint(text_, index, &code_point), text_.size());
}

size_t CRichEditUI::PrevBoundary(size_t index) const {
  if (index == 0)
    return 0;
  // Back over the continuation bytes to the start of the character before.
  size_t i = std::min(index, text_.size()) - 1;
  while (i > 0 && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80)
    --i;
  return i;
}

void CRichEditUI::SetSel(size_t anchor, size_t caret) {
  // Offsets are clamped to the text, then moved back to the start of the character they fall in.
  auto fix = [this](size_t i) {
    i = std::min(i, text_.size());
    // Never inside a UTF-8 sequence.
    while (i > 0 && i < text_.size() && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80)
      --i;
    return i;
  };
  anchor_ = fix(anchor);
  caret_ = fix(caret);
  EnsureCaretVisible();
  RestartCaretBlink();
  Invalidate();
  NotifyAccessible(AccessibleEvent::kCaret);
}

std::string CRichEditUI::GetSelText() const {
  size_t a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
  return text_.substr(a, b - a);
}

void CRichEditUI::ReplaceSel(std::string_view text) {
  std::string insert = Sanitize(text);
  size_t a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
  if (limit_ > 0) {
    // The room is the limit minus the characters kept outside the selection. With limit 5 and "bc"
    // selected in "abcd", 2 are kept and 3 fit, so typing "xyzw" gives "axyzd". With no room, a
    // selection is still deleted.
    size_t kept = CharCount(text_) - CharCount(std::string_view(text_).substr(a, b - a));
    size_t room = kept >= static_cast<size_t>(limit_) ? 0 : static_cast<size_t>(limit_) - kept;
    insert = std::string(PrefixChars(insert, room));
  }
  // An empty insert over an empty selection changes nothing and sends no notification.
  if (insert.empty() && a == b)
    return;
  text_.replace(a, b - a, insert);
  caret_ = anchor_ = a + insert.size();
  EnsureCaretVisible();
  Changed();
}

void CRichEditUI::Changed() {
  RestartCaretBlink();
  Invalidate();
  NotifyAccessible(AccessibleEvent::kText);
  if (manager_)
    manager_->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
}

std::string CRichEditUI::DisplayString() const {
  if (!password_)
    return text_;
  // One '*' per character, whatever its byte length.
  return std::string(CharCount(text_), '*');
}

size_t CRichEditUI::DisplayIndex(size_t index) const {
  if (!password_)
    return index;
  // The '*' string has one byte per character, so a byte offset maps to the count of characters
  // before it.
  return CharCount(std::string_view(text_).substr(0, std::min(index, text_.size())));
}

Rect CRichEditUI::TextRect() const {
  Rect inset = GetInset();
  Rect pad{Scale(text_padding_.left), Scale(text_padding_.top), Scale(text_padding_.right),
           Scale(text_padding_.bottom)};
  return rc_item_.Inset(inset.left + pad.left, inset.top + pad.top, inset.right + pad.right,
                        inset.bottom + pad.bottom);
}

size_t CRichEditUI::IndexForPoint(Point pt) const {
  Rect rc = TextRect();
  gfx::Font font = manager_ ? manager_->GetFont(font_) : gfx::Font{};
  gfx::TextLayout layout(DisplayString(), font);
  // The text's x coordinate counts from its unscrolled start, hence scroll_x_ is added back.
  size_t display = layout.IndexForX(static_cast<float>(pt.x - rc.left + scroll_x_));
  if (!password_)
    return display;
  // Back from a count of '*' to the byte offset of that character.
  return std::string(PrefixChars(text_, display)).size();
}

void CRichEditUI::EnsureCaretVisible() {
  Rect rc = TextRect();
  if (rc.width() <= 0)
    return;
  gfx::Font font = manager_ ? manager_->GetFont(font_) : gfx::Font{};
  gfx::TextLayout layout(DisplayString(), font);
  int x = static_cast<int>(std::lround(layout.XForIndex(DisplayIndex(caret_))));
  // One pixel less than the width leaves room for the one-pixel caret. With width 100 (99) and the
  // caret at x = 150, scroll_x_ becomes 51.
  int width = rc.width() - 1;
  if (x - scroll_x_ > width)
    scroll_x_ = x - width;
  if (x - scroll_x_ < 0)
    scroll_x_ = x;
  // Never leave empty room at the end when the text could fill it.
  int total = static_cast<int>(std::ceil(layout.width()));
  // After a deletion shortens the text to 40 pixels, scroll_x_ drops to max(0, 40 - 99) = 0.
  if (total - scroll_x_ < width)
    scroll_x_ = std::max(0, total - width);
  // The host places the input method's window at the caret, but only while this field has the
  // focus.
  if (manager_ && manager_->GetHost() && IsFocused()) {
    Rect caret{rc.left + x - scroll_x_, rc.top, rc.left + x - scroll_x_ + 1, rc.bottom};
    manager_->GetHost()->SetImeCursorRect(caret);
  }
}

void CRichEditUI::SetPos(const Rect& rc, bool need_invalidate) {
  CContainerUI::SetPos(rc, need_invalidate);
  // A new width changes how far the text must scroll.
  EnsureCaretVisible();
}

void CRichEditUI::DoEvent(TEventUI& event) {
  // With the mouse disabled, mouse events go to the parent instead.
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (parent_)
      parent_->DoEvent(event);
    return;
  }
  bool shift = event.wKeyState & MK_SHIFT;
  bool ctrl = event.wKeyState & MK_CONTROL;
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
      focused_ = true;
      if (manager_ && manager_->GetHost())
        manager_->GetHost()->EnableIme(true);
      EnsureCaretVisible();
      RestartCaretBlink();
      Invalidate();
      return;
    case UIEVENT_KILLFOCUS:
      // focused_ must be cleared before RestartCaretBlink so that the blink timer is killed.
      focused_ = false;
      selecting_ = false;
      preedit_.clear();
      RestartCaretBlink();
      Invalidate();
      return;
    case UIEVENT_TIMER:
      if (event.wParam == kCaretTimerId) {
        caret_visible_ = !caret_visible_;
        Invalidate();
        return;
      }
      // Other timer ids go to the container.
      break;
    case UIEVENT_BUTTONDOWN:
      if (!IsEnabled())
        return;
      {
        size_t index = IndexForPoint(event.ptMouse);
        // Shift-click extends the selection from the existing anchor; a plain click collapses it
        // at the point.
        SetSel(shift ? anchor_ : index, index);
        selecting_ = true;
        button_state_ |= UISTATE_PUSHED;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSEMOVE:
      if (selecting_)
        SetSel(anchor_, IndexForPoint(event.ptMouse));
      return;
    case UIEVENT_BUTTONUP:
      selecting_ = false;
      if (button_state_ & UISTATE_PUSHED) {
        button_state_ &= ~UISTATE_PUSHED;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSEENTER:
      if (IsEnabled()) {
        button_state_ |= UISTATE_HOT;
        Invalidate();
      }
      // Hover changes also reach the container, as the break shows.
      break;
    case UIEVENT_MOUSELEAVE:
      if (button_state_ & UISTATE_HOT) {
        button_state_ &= ~UISTATE_HOT;
        Invalidate();
      }
      break;
    case UIEVENT_DBLCLICK:
      if (IsEnabled())
        SetSelAll();
      return;
    case UIEVENT_KEYDOWN: {
      if (!IsEnabled())
        return;
      switch (event.chKey) {
        case VK_LEFT:
          // Without Shift, an existing selection collapses to its start rather than moving a
          // character. With Shift, the anchor stays put.
          if (!shift && anchor_ != caret_)
            SetSel(std::min(anchor_, caret_), std::min(anchor_, caret_));
          else
            SetSel(shift ? anchor_ : PrevBoundary(caret_), PrevBoundary(caret_));
          return;
        case VK_RIGHT:
          if (!shift && anchor_ != caret_)
            SetSel(std::max(anchor_, caret_), std::max(anchor_, caret_));
          else
            SetSel(shift ? anchor_ : NextBoundary(caret_), NextBoundary(caret_));
          return;
        case VK_HOME:
          // Home and End go to the ends of the whole text.
          SetSel(shift ? anchor_ : 0, 0);
          return;
        case VK_END:
          SetSel(shift ? anchor_ : text_.size(), text_.size());
          return;
        case VK_BACK:
          if (read_only_)
            return;
          // With no selection, the character before the caret is selected and then deleted through
          // ReplaceSel. At position 0 both offsets stay 0, so nothing changes.
          if (anchor_ == caret_)
            anchor_ = PrevBoundary(caret_);
          ReplaceSel("");
          return;
        case VK_DELETE:
          if (read_only_)
            return;
          if (anchor_ == caret_)
            anchor_ = NextBoundary(caret_);
          ReplaceSel("");
          return;
        case VK_RETURN:
          if (manager_)
            manager_->SendNotify(this, DUI_MSGTYPE_RETURN);
          return;
        default:
          break;
      }
      // Shortcuts are checked only after the navigation keys, so Ctrl+Left acts like Left. Keys
      // not handled here never reach the container.
      if (ctrl) {
        WindowHost* host = manager_ ? manager_->GetHost() : nullptr;
        switch (event.chKey) {
          case VK_A:
            SetSelAll();
            return;
          case VK_C:
            // A password is never put on the clipboard.
            if (host && !password_ && anchor_ != caret_)
              host->SetClipboardText(GetSelText());
            return;
          case VK_X:
            if (host && !password_ && !read_only_ && anchor_ != caret_) {
              host->SetClipboardText(GetSelText());
              ReplaceSel("");
            }
            return;
          case VK_V:
            // Pasted text goes through ReplaceSel, so it is cleaned and cut to the limit like
            // typed text.
            if (host && !read_only_)
              ReplaceSel(host->GetClipboardText());
            return;
          default:
            break;
        }
      }
      return;
    }
    case UIEVENT_CHAR:
      if (!IsEnabled() || read_only_)
        return;
      // Committed text replaces the preedit, which is only shown and never stored in text_.
      preedit_.clear();
      ReplaceSel(event.text);
      return;
    case UIEVENT_IME_PREEDIT:
      preedit_ = Sanitize(event.text);
      RestartCaretBlink();
      Invalidate();
      return;
    case UIEVENT_SCROLLWHEEL:
      // The wheel goes to the parent so that a scrolling container around the field scrolls.
      if (parent_)
        parent_->DoEvent(event);
      return;
    default:
      break;
  }
  CContainerUI::DoEvent(event);
}

void CRichEditUI::SetAttribute(std::string_view name, std::string_view value) {
  using C = CRichEditUI;
  // These names are accepted and their values ignored, so they never reach the container's
  // attribute handling.
  auto accepted = [](C&, std::string_view) {
  };  // one line, plain text, always scrolled to the caret
  static const AttributeTable<C> kAttributes{
      {"text", &C::SetText},
      {"maxchar", ParseInt, &C::SetLimitText},
      {"limittext", ParseInt, &C::SetLimitText},
      {"password", ParseBool, &C::SetPasswordMode},
      {"readonly", ParseBool, &C::SetReadOnly},
      {"tipvalue", &C::SetTipValue},
      {"tipvaluecolor", ParseColor, &C::SetTipValueColor},
      {"textcolor", ParseColor, &C::SetTextColor},
      {"disabledtextcolor", ParseColor, SetMember(&C::disabled_text_color_)},
      {"selectedbkcolor", ParseColor, SetMember(&C::sel_bk_color_)},
      {"selbkcolor", ParseColor, SetMember(&C::sel_bk_color_)},
      {"caretcolor", ParseColor, SetMember(&C::caret_color_)},
      {"font", ParseInt, &C::SetFont},
      {"textpadding", ParseRect, SetMember(&C::text_padding_)},
      {"multiline", accepted},
      {"wantreturn", accepted},
      {"rich", accepted},
      {"autohscroll", accepted},
      {"autovscroll", accepted},
      {"align", accepted},
      {"transparent", accepted},
      {"wordwrap", accepted},
  };
  // Names not in the table go to the container.
  if (!kAttributes.Apply(*this, name, value))
    CContainerUI::SetAttribute(name, value);
}

void CRichEditUI::PaintText(gfx::Canvas& canvas) {
  Rect rc = TextRect();
  if (rc.IsEmpty())
    return;
  gfx::Font font = manager_ ? manager_->GetFont(font_) : gfx::Font{};
  // Colour 0 means unset. The disabled colour applies only when disabled and set; otherwise the
  // text colour, else the manager's default, else opaque black.
  gfx::Color color =
      !IsEnabled() && disabled_text_color_
          ? disabled_text_color_
          : (text_color_ ? text_color_ : (manager_ ? manager_->GetDefaultFontColor() : 0xff000000));
  canvas.Save();
  canvas.ClipRect(gfx::RectF(rc));
  if (text_.empty() && preedit_.empty()) {
    // The tip shows only when there is no text, no preedit and no focus.
    if (!tip_.empty() && !IsFocused()) {
      render::DrawText(
          canvas, manager_, rc, CResourceManager::GetInstance().GetText(tip_), tip_color_, font_,
          gfx::text_format::kSingleLine | gfx::text_format::kVCenter | gfx::text_format::kNoPrefix);
    }
  } else {
    std::string shown = DisplayString();
    size_t caret_display = DisplayIndex(caret_);
    if (!preedit_.empty())
      shown.insert(caret_display, preedit_);
    gfx::TextLayout layout(shown, font);
    float y = rc.top + (rc.height() - layout.height()) / 2;
    float x0 = static_cast<float>(rc.left - scroll_x_);
    // The selection is painted only while focused, and before the text so that the text stays on
    // top.
    if (anchor_ != caret_ && IsFocused()) {
      float xa = layout.XForIndex(DisplayIndex(std::min(anchor_, caret_)));
      float xb = layout.XForIndex(DisplayIndex(std::max(anchor_, caret_)));
      gfx::Paint sel;
      sel.color = sel_bk_color_;
      canvas.DrawRect({x0 + xa, y, x0 + xb, y + layout.height()}, sel);
    }
    gfx::Paint paint;
    paint.color = color;
    canvas.DrawTextLayout(layout, x0, y, paint);
    // The preedit is underlined on the last pixel row of the text layout.
    if (!preedit_.empty()) {
      float xa = layout.XForIndex(caret_display),
            xb = layout.XForIndex(caret_display + preedit_.size());
      canvas.DrawLine({x0 + xa, y + layout.height() - 1}, {x0 + xb, y + layout.height() - 1},
                      paint);
    }
  }
  if (IsFocused() && IsEnabled() && !read_only_ && caret_visible_) {
    // The caret's layout leaves out the preedit, so the caret sits at the preedit's start. It is
    // one pixel wide on a whole pixel, with its height capped to the text rectangle.
    gfx::TextLayout layout(DisplayString(), font);
    float x = rc.left - scroll_x_ + layout.XForIndex(DisplayIndex(caret_));
    gfx::FontMetrics m = gfx::GetFontMetrics(font);
    float h = std::min<float>(m.height, rc.height());
    float y = rc.top + (rc.height() - h) / 2;
    gfx::Paint caret;
    caret.color = caret_color_ ? caret_color_ : color;
    caret.antialias = false;
    canvas.DrawRect({std::floor(x), y, std::floor(x) + 1, y + h}, caret);
  }
  canvas.Restore();
}

void* CEditUI::GetInterface(std::string_view name) {
  // An Edit also answers to every interface a RichEdit does.
  if (name == "Edit")
    return this;
  return CRichEditUI::GetInterface(name);
}

}  // namespace ui
