#pragma once

#include "ui/label.h"

namespace ui {

// A label that can be pressed: hot, pushed, focused and disabled states with their own images,
// background and text colours and fonts; a press and release over it sends "click".
class CButtonUI : public CLabelUI {
 public:
  CButtonUI();
  std::string_view GetClass() const override { return "ButtonUI"; }
  void* GetInterface(std::string_view name) override;
  uint32_t GetControlFlags() const override;
  bool Activate() override;
  void SetEnabled(bool enabled = true) override;

  uint32_t GetButtonState() const { return button_state_; }
  void SetButtonState(uint32_t state) { button_state_ = state; }
  std::string_view GetAccessibleAction() const override { return "click"; }

  void DoEvent(TEventUI& event) override;
  void SetAttribute(std::string_view name, std::string_view value) override;
  void PaintBkColor(gfx::Canvas& canvas) override;
  void PaintStatusImage(gfx::Canvas& canvas) override;
  void PaintForeImage(gfx::Canvas& canvas) override;

  const std::string& GetNormalImage() const { return normal_image_; }
  void SetNormalImage(std::string_view d);
  void SetHotImage(std::string_view d);
  void SetPushedImage(std::string_view d);
  void SetDisabledImage(std::string_view d);
  gfx::Color GetHotBkColor() const { return hot_bk_color_; }
  gfx::Color GetPushedBkColor() const { return pushed_bk_color_; }
  gfx::Color GetDisabledBkColor() const { return disabled_bk_color_; }

 protected:
  AccessibleRole DefaultAccessibleRole() const override { return AccessibleRole::kPushButton; }
  gfx::Color CurrentTextColor() const override;
  int CurrentFont() const override;
  void RefreshStateFlags();

  uint32_t button_state_ = 0;
  std::string normal_image_, hot_image_, pushed_image_, focused_image_, disabled_image_;
  std::string hot_fore_image_, pushed_fore_image_;
  gfx::Color hot_bk_color_ = 0, pushed_bk_color_ = 0, disabled_bk_color_ = 0;
  gfx::Color hot_text_color_ = 0, pushed_text_color_ = 0, focused_text_color_ = 0;
  int hot_font_ = -1, pushed_font_ = -1, focused_font_ = -1;
};

// A button with a selected state. Options of one group (by name, per window) keep exactly one
// selected: selecting one deselects the others, and only the newly selected option sends
// "selectchanged". Without a group a click toggles the option.
class COptionUI : public CButtonUI {
 public:
  ~COptionUI() override;
  std::string_view GetClass() const override { return "OptionUI"; }
  void* GetInterface(std::string_view name) override;
  void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
  bool Activate() override;

  const std::string& GetGroup() const { return group_; }
  void SetGroup(std::string_view group);
  bool IsSelected() const { return selected_; }
  virtual void Selected(bool selected, bool trigger_event = true);
  uint32_t GetAccessibleStates() const override;
  // In a group the arrow keys move the focus to the previous or next option and select it.
  void DoEvent(TEventUI& event) override;

  void SetAttribute(std::string_view name, std::string_view value) override;
  void PaintBkColor(gfx::Canvas& canvas) override;
  void PaintStatusImage(gfx::Canvas& canvas) override;
  void PaintForeImage(gfx::Canvas& canvas) override;
  gfx::Color GetSelectedBkColor() const { return selected_bk_color_; }

 protected:
  AccessibleRole DefaultAccessibleRole() const override {
    return group_.empty() ? AccessibleRole::kToggleButton : AccessibleRole::kRadioButton;
  }
  gfx::Color CurrentTextColor() const override;
  int CurrentFont() const override;

  bool selected_ = false;
  std::string group_;
  std::string selected_image_, selected_hot_image_, selected_pushed_image_, selected_fore_image_;
  gfx::Color selected_bk_color_ = 0;
  gfx::Color selected_text_color_ = 0;
  int selected_font_ = -1;
};

// An option without a group that toggles; checked = selected.
class CCheckBoxUI : public COptionUI {
 public:
  std::string_view GetClass() const override { return "CheckBoxUI"; }
  void* GetInterface(std::string_view name) override;
  bool GetCheck() const { return IsSelected(); }
  void SetCheck(bool check, bool trigger_event = true) { Selected(check, trigger_event); }
  void SetAttribute(std::string_view name, std::string_view value) override;

 protected:
  AccessibleRole DefaultAccessibleRole() const override { return AccessibleRole::kCheckBox; }
};

}  // namespace ui
