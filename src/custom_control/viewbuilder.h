#pragma once

#include <functional>
#include <initializer_list>
#include <string_view>

#include "custom_control/observable_util.h"

namespace ui {
class CControlUI;
}

// Value objects that make a control from code, so that rows of a form are built in a few nested
// expressions:
//
//   HorizontalLayout().AddChildren({Label("res_range").control,
//                                   ChildIf(has_combo, [&] { return ComboEx("").control; })})
//
// A builder does not own its control: the container it is added to does.
class ViewBuilder {
 public:
  virtual ~ViewBuilder() = default;
  // A new control of the builder's kind.
  virtual ui::CControlUI* CreateControl() = 0;

  ui::CControlUI* control = nullptr;
};

class Label : public ViewBuilder {
 public:
  explicit Label(std::string_view text);
  ui::CControlUI* CreateControl() override;
};

class HorizontalLayout : public ViewBuilder {
 public:
  HorizontalLayout();
  ui::CControlUI* CreateControl() override;
  // Adds the controls in order; null entries are skipped.
  HorizontalLayout& AddChildren(std::initializer_list<ui::CControlUI*> children);
};

// The extended option, combo and rich edit ("COptionExUI", "CComboExUI", "CRichEditExUI") when
// registered with the control factory; the toolkit's plain ones until then.
class OptionEx : public ViewBuilder {
 public:
  OptionEx();
  ui::CControlUI* CreateControl() override;
};

class ComboEx : public ViewBuilder {
 public:
  explicit ComboEx(std::string_view text);
  ui::CControlUI* CreateControl() override;
};

class RichEditEx : public ViewBuilder {
 public:
  explicit RichEditEx(std::string_view text);
  ui::CControlUI* CreateControl() override;
  RichEditEx& OnTextChanged(observable_util::ObservableControl::NotifyHandler handler);
};

// What `factory` makes when `condition` holds; null (without calling it) otherwise.
ui::CControlUI* ChildIf(bool condition, const std::function<ui::CControlUI*()>& factory);
