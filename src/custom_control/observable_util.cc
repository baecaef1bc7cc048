/*
 * Attaches per-type handlers to single controls and keeps one wrapper per control in a
 * process-wide registry. A wrapper subscribes two delegates to its control when built and removes
 * them when destroyed. Incoming events and notifications are looked up by type in its handler
 * maps. The registry picks the wrapper class from the control's class name on first request and
 * erases the wrapper from the control's destroy callback. The Bind helpers find controls by name
 * or option group and register handlers through those wrappers.
 */
#include "custom_control/observable_util.h"

#include "base/logging.h"
#include "ui/button.h"
#include "ui/control.h"
#include "ui/paintmanager.h"

namespace observable_util {

// The delegates capture this, so they must be removed before the wrapper goes away, which the
// destructor does with the same delegate objects.
ObservableControl::ObservableControl(ui::CControlUI* control)
    : control_(control),
      event_delegate_(CDelegateCallback::WithNullIdentity(
          [this](void* param) { return DispatchEvent(*static_cast<ui::TEventUI*>(param)); })),
      notify_delegate_(CDelegateCallback::WithNullIdentity(
          [this](void* param) { return DispatchNotify(*static_cast<ui::TNotifyUI*>(param)); })) {
  control_->OnEvent += event_delegate_;
  control_->OnNotify += notify_delegate_;
}

ObservableControl::~ObservableControl() {
  control_->OnEvent -= event_delegate_;
  control_->OnNotify -= notify_delegate_;
}

bool ObservableControl::DispatchEvent(ui::TEventUI& event) {
  auto it = event_handlers_.find(event.Type);
  // Returning true without a handler lets the event continue as usual.
  if (it == event_handlers_.end())
    return true;
  return it->second(event);  // an empty handler throws: a programming error
}

bool ObservableControl::DispatchNotify(ui::TNotifyUI& msg) {
  auto it = notify_handlers_.find(msg.sType);
  if (it != notify_handlers_.end() && it->second) {
    // A copy: the handler may replace itself (bind afresh) while it runs.
    NotifyHandler handler = it->second;
    handler(msg);
  }
  return true;
}

ObservableControl& ObservableControl::OnNotify(const std::string& type, NotifyHandler handler) {
  notify_handlers_[type] = std::move(handler);
  return *this;
}

ObservableControl& ObservableControl::OnEvent(int type, EventHandler handler) {
  event_handlers_[type] = std::move(handler);
  return *this;
}

ObservableControl& ObservableControl::AddDestroyListener(std::function<void()> listener) {
  // Unlike OnNotify, each call adds another destroy callback rather than replacing one.
  control_->OnDestroy += CDelegateCallback([listener = std::move(listener)](void*) {
    if (listener)
      listener();
    return true;
  });
  return *this;
}

ObservableButton& ObservableButton::OnClick(NotifyHandler handler) {
  OnNotify(ui::DUI_MSGTYPE_CLICK, std::move(handler));
  return *this;
}

ObservableOption& ObservableOption::OnClick(NotifyHandler handler) {
  // Delegates to the button's click registration and only narrows the return type, so chained
  // calls stay on the option.
  ObservableButton::OnClick(std::move(handler));
  return *this;
}

ObservableOption& ObservableOption::OnSelectChanged(NotifyHandler handler) {
  OnNotify(ui::DUI_MSGTYPE_SELECTCHANGED, std::move(handler));
  return *this;
}

ObservableRichEdit& ObservableRichEdit::OnTextChanged(NotifyHandler handler) {
  OnNotify(ui::DUI_MSGTYPE_TEXTCHANGED, std::move(handler));
  return *this;
}

}  // namespace observable_util

using namespace observable_util;

ObservableRegistry& ObservableRegistry::GetInstance() {
  static ObservableRegistry* instance = new ObservableRegistry;  // kept until the process ends
  return *instance;
}

ObservableControl* ObservableRegistry::Get(ui::CControlUI* control) {
  if (!control)
    return nullptr;
  auto it = wrappers_.find(control);
  if (it != wrappers_.end())
    return it->second.get();
  std::string_view kind = control->GetClass();
  std::unique_ptr<ObservableControl> wrapper;
  // The wrapper class follows the exact class name. A control of any other class, including one
  // derived from a button under a new name, gets a plain ObservableControl, and
  // GetObservableButton yields null for it. An OptionUI gets an ObservableOption, which is also an
  // ObservableButton.
  if (kind == "ButtonUI")
    wrapper = std::make_unique<ObservableButton>(control);
  else if (kind == "EditUI")
    wrapper = std::make_unique<ObservableEdit>(control);
  else if (kind == "RichEditUI")
    wrapper = std::make_unique<ObservableRichEdit>(control);
  else if (kind == "LabelUI")
    wrapper = std::make_unique<ObservableLabel>(control);
  else if (kind == "OptionUI")
    wrapper = std::make_unique<ObservableOption>(control);
  else if (kind == "ComboUI")
    wrapper = std::make_unique<ObservableCombo>(control);
  else if (kind == "ComboBoxUI")
    wrapper = std::make_unique<ObservableComboBox>(control);
  else if (kind == "ListExUI")
    wrapper = std::make_unique<ObservableList>(control);
  else if (kind == "TabLayoutUI")
    wrapper = std::make_unique<ObservableTab>(control);
  else if (kind == "GifAnimUI")
    wrapper = std::make_unique<ObservableGifAnim>(control);
  else if (kind == "RollTextUI")
    wrapper = std::make_unique<ObservableRollText>(control);
  else
    wrapper = std::make_unique<ObservableControl>(control);
  ObservableControl* result = wrapper.get();
  wrappers_[control] = std::move(wrapper);
  // The destroy callback is added only once, when the wrapper is first made, since later calls
  // return above.
  control->OnDestroy += CDelegateCallback([this, control](void*) {
    wrappers_.erase(control);  // the wrapper unsubscribes from the still living control
    return true;
  });
  return result;
}

ObservableButton* GetObservableButton(ui::CControlUI* control) {
  // dynamic_cast does the kind check: it yields null when the wrapper made for the control is not
  // of the requested class.
  return dynamic_cast<ObservableButton*>(ObservableRegistry::GetInstance().Get(control));
}

ObservableOption* GetObservableOption(ui::CControlUI* control) {
  return dynamic_cast<ObservableOption*>(ObservableRegistry::GetInstance().Get(control));
}

ObservableRichEdit* GetObservableRichEdit(ui::CControlUI* control) {
  return dynamic_cast<ObservableRichEdit*>(ObservableRegistry::GetInstance().Get(control));
}

bool BindClick(ui::CPaintManagerUI* manager, const std::string& name,
               std::function<void()> handler) {
  ui::CControlUI* control = manager ? manager->FindControl(name) : nullptr;
  if (!control) {
    LOG(ERROR) << "BindClick: no control named " << name;
    return false;
  }
  ObservableButton* button = GetObservableButton(control);
  if (!button) {
    LOG(ERROR) << "BindClick: " << name << " is no button";
    return false;
  }
  // Click is registered through OnNotify, so binding the same control again replaces its earlier
  // click handler.
  button->OnClick([handler = std::move(handler)](ui::TNotifyUI&) {
    if (handler)
      handler();
  });
  return true;
}

bool BindGroupSelectChanged(ui::CPaintManagerUI* manager, const std::string& group,
                            std::function<void(ui::COptionUI*)> handler) {
  const auto* members = manager ? manager->GetOptionGroup(group) : nullptr;
  if (!members)
    return false;
  for (ui::CControlUI* c : *members) {
    // Members without the Option interface, or whose wrapper is not an ObservableOption, are
    // skipped; the result is still true.
    auto* option = static_cast<ui::COptionUI*>(c->GetInterface("Option"));
    ObservableOption* wrapper = GetObservableOption(c);
    if (!option || !wrapper)
      continue;
    wrapper->OnSelectChanged([option, handler](ui::TNotifyUI&) {
      if (handler)
        handler(option);
    });
  }
  return true;
}
