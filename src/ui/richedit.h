#pragma once

#include "ui/container.h"

namespace ui {

// A one-line text input: caret, selection by mouse and keyboard, clipboard copy, cut and paste,
// input-method text, a maximum length in characters, no line breaks, password masking,
// placeholder text, horizontal auto-scroll. Every change of the text (typing, deleting, pasting,
// SetText) sends "textchanged"; Return sends "return". The caret blinks through the window's
// timers while the edit has the focus; every edit or caret move shows it again.
class CRichEditUI : public CContainerUI {
 public:
  CRichEditUI();
  ~CRichEditUI() override;
  std::string_view GetClass() const override { return "RichEditUI"; }
  void* GetInterface(std::string_view name) override;
  uint32_t GetControlFlags() const override;

  void SetText(std::string_view text) override;
  std::string GetDisplayText() const override { return text_; }

  // ---- accessibility
  // The label beside the entry, else its placeholder; never the text typed.
  std::string GetAccessibleName() const override;
  uint32_t GetAccessibleStates() const override;
  // The text as assistive technology may read it: a masked entry gives one '*' per character,
  // so only the number of characters is known.
  std::string GetAccessibleText() const { return DisplayString(); }
  // The caret and the selection's other end in characters of that text.
  int GetAccessibleCaret() const;
  int GetAccessibleAnchor() const;
  // Puts the caret (and the selection's other end) at character offsets.
  void SetAccessibleSelection(int anchor, int caret);
  void SetEnabled(bool enabled = true) override;
  void SetVisible(bool visible = true) override;

  // Characters (not bytes); 0 = no limit.
  int GetLimitText() const { return limit_; }
  void SetLimitText(int chars);
  bool IsPasswordMode() const { return password_; }
  void SetPasswordMode(bool on);
  bool IsReadOnly() const { return read_only_; }
  void SetReadOnly(bool on);
  const std::string& GetTipValue() const { return tip_; }
  void SetTipValue(std::string_view text);
  gfx::Color GetTipValueColor() const { return tip_color_; }
  void SetTipValueColor(gfx::Color c);
  gfx::Color GetTextColor() const { return text_color_; }
  void SetTextColor(gfx::Color c);
  int GetFont() const { return font_; }
  void SetFont(int id);

  // Caret and selection as byte offsets into the UTF-8 text; the selection runs between the
  // anchor and the caret.
  size_t GetCaret() const { return caret_; }
  void SetSel(size_t anchor, size_t caret);
  void SetSelAll() { SetSel(0, text_.size()); }
  std::string GetSelText() const;
  // Replaces the selection with `text` (line breaks dropped, cut to the limit), as typing does.
  void ReplaceSel(std::string_view text);
  int GetScrollX() const { return scroll_x_; }
  // The caret's blink: the control's timer id and the time the caret stays shown or hidden.
  static constexpr unsigned kCaretTimerId = 0x43415254;
  static constexpr unsigned kCaretBlinkMs = 530;
  // False during the hidden half of a blink.
  bool IsCaretVisible() const { return caret_visible_; }
  const std::string& GetPreedit() const { return preedit_; }
  // Hot while the mouse is over it, pushed while a press on it lasts (a selection by mouse).
  uint32_t GetButtonState() const { return button_state_; }

  void DoEvent(TEventUI& event) override;
  void SetAttribute(std::string_view name, std::string_view value) override;
  void PaintText(gfx::Canvas& canvas) override;
  void SetPos(const Rect& rc, bool need_invalidate = true) override;

 protected:
  AccessibleRole DefaultAccessibleRole() const override {
    return password_ ? AccessibleRole::kPasswordText : AccessibleRole::kText;
  }
  // The text as drawn (masked in password mode) and the caret index into it.
  std::string DisplayString() const;
  size_t DisplayIndex(size_t index) const;
  size_t IndexForPoint(Point pt) const;
  Rect TextRect() const;
  void EnsureCaretVisible();
  void Changed();
  // Shows the caret and starts its blink afresh while the caret is drawn (focused, enabled,
  // writable); stops the blink otherwise.
  void RestartCaretBlink();
  size_t NextBoundary(size_t index) const;
  size_t PrevBoundary(size_t index) const;

  size_t caret_ = 0;
  size_t anchor_ = 0;
  int limit_ = 0;
  bool password_ = false;
  bool read_only_ = false;
  bool selecting_ = false;
  bool caret_visible_ = true;
  uint32_t button_state_ = 0;
  std::string tip_;
  gfx::Color tip_color_ = 0xffbababa;
  gfx::Color text_color_ = 0;
  gfx::Color disabled_text_color_ = 0;
  gfx::Color sel_bk_color_ = 0xff3d7eff;
  gfx::Color caret_color_ = 0;
  int font_ = -1;
  Rect text_padding_;
  int scroll_x_ = 0;
  std::string preedit_;
};

// The plain edit: the same one-line input under its own class name.
class CEditUI : public CRichEditUI {
 public:
  std::string_view GetClass() const override { return "EditUI"; }
  void* GetInterface(std::string_view name) override;
};

}  // namespace ui
