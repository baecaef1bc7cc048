/*
 * Implements the builder value objects. Each constructor makes its control through its own
 * CreateControl and sets the initial text where it takes one. The chained helpers act on that
 * control and return the builder, so calls can be strung together. The extended kinds ask the
 * control factory by class name first and fall back to the toolkit's plain control.
 */
#include "custom_control/viewbuilder.h"

#include "ui/button.h"
#include "ui/combo.h"
#include "ui/controlfactory.h"
#include "ui/label.h"
#include "ui/layouts.h"
#include "ui/richedit.h"

namespace {
// The factory's control when it knows `class_name`, otherwise a new Plain; either way the result
// is a fresh control for the caller to place.
template <typename Plain>
ui::CControlUI* FromFactoryOr(std::string_view class_name) {
  if (ui::CControlUI* c = ui::CControlFactory::GetInstance()->CreateControl(class_name))
    return c;
  return new Plain;
}
}  // namespace

Label::Label(std::string_view text) {
  control = CreateControl();
  control->SetText(text);
}
ui::CControlUI* Label::CreateControl() { return new ui::CLabelUI; }

HorizontalLayout::HorizontalLayout() { control = CreateControl(); }
ui::CControlUI* HorizontalLayout::CreateControl() { return new ui::CHorizontalLayoutUI; }

HorizontalLayout& HorizontalLayout::AddChildren(std::initializer_list<ui::CControlUI*> children) {
  // The control is reached as a container through its interface lookup, which relies on
  // CreateControl having made a horizontal layout.
  auto* layout = static_cast<ui::CContainerUI*>(control->GetInterface("Container"));
  for (ui::CControlUI* child : children)
    layout->Add(child);  // null is ignored by the container
  return *this;
}

OptionEx::OptionEx() { control = CreateControl(); }
ui::CControlUI* OptionEx::CreateControl() { return FromFactoryOr<ui::COptionUI>("COptionExUI"); }

ComboEx::ComboEx(std::string_view text) {
  control = CreateControl();
  control->SetText(text);
}
ui::CControlUI* ComboEx::CreateControl() { return FromFactoryOr<ui::CComboUI>("CComboExUI"); }

RichEditEx::RichEditEx(std::string_view text) {
  control = CreateControl();
  control->SetText(text);
}
ui::CControlUI* RichEditEx::CreateControl() {
  return FromFactoryOr<ui::CRichEditUI>("CRichEditExUI");
}

RichEditEx& RichEditEx::OnTextChanged(observable_util::ObservableControl::NotifyHandler handler) {
  // The handler is attached to the registry's observable wrapper for this control, so it runs on
  // the control's text-changed notifications.
  ObservableRegistry::GetInstance().Get(control)->OnNotify(ui::DUI_MSGTYPE_TEXTCHANGED,
                                                           std::move(handler));
  return *this;
}

ui::CControlUI* ChildIf(bool condition, const std::function<ui::CControlUI*()>& factory) {
  return condition && factory ? factory() : nullptr;
}
