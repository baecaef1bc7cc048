#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "custom_control/delegatecallback.h"
#include "ui/uidefs.h"

namespace ui {
class CControlUI;
class CPaintManagerUI;
class COptionUI;
}  // namespace ui

// Handlers attached to single controls: "when this button sends click, run this". Each observed
// control has exactly one wrapper (ObservableRegistry), made on first request and destroyed with
// the control. UI thread only.
namespace observable_util {

class ObservableControl {
 public:
  using EventHandler = std::function<bool(ui::TEventUI&)>;
  using NotifyHandler = std::function<void(ui::TNotifyUI&)>;

  // Subscribes to the control's event and notification sources.
  explicit ObservableControl(ui::CControlUI* control);
  // Unsubscribes from the (still living) control.
  virtual ~ObservableControl();
  ObservableControl(const ObservableControl&) = delete;
  ObservableControl& operator=(const ObservableControl&) = delete;

  // The handler of the event type, if any: its result (false stops the event); true otherwise.
  virtual bool DispatchEvent(ui::TEventUI& event);
  // Runs the handler of the notification's type, if any; always true, so the window still gets
  // the notification.
  virtual bool DispatchNotify(ui::TNotifyUI& msg);

  // Registers the handler for a notification type (exact, case-sensitive); a later registration
  // for the same type replaces it.
  ObservableControl& OnNotify(const std::string& type, NotifyHandler handler);
  ObservableControl& OnEvent(int type, EventHandler handler);
  // Runs `listener` when the control is destroyed.
  ObservableControl& AddDestroyListener(std::function<void()> listener);

  ui::CControlUI* control() const { return control_; }

 protected:
  ui::CControlUI* control_;
  CDelegateCallback event_delegate_;
  CDelegateCallback notify_delegate_;
  std::map<int, EventHandler> event_handlers_;
  std::map<std::string, NotifyHandler> notify_handlers_;
};

class ObservableButton : public ObservableControl {
 public:
  using ObservableControl::ObservableControl;
  ObservableButton& OnClick(NotifyHandler handler);
};

class ObservableOption : public ObservableButton {
 public:
  using ObservableButton::ObservableButton;
  ObservableOption& OnClick(NotifyHandler handler);
  ObservableOption& OnSelectChanged(NotifyHandler handler);
};

class ObservableLabel : public ObservableControl {
 public:
  using ObservableControl::ObservableControl;
};

class ObservableEdit : public ObservableLabel {
 public:
  using ObservableLabel::ObservableLabel;
};

class ObservableRollText : public ObservableLabel {
 public:
  using ObservableLabel::ObservableLabel;
};

class ObservableRichEdit : public ObservableControl {
 public:
  using ObservableControl::ObservableControl;
  ObservableRichEdit& OnTextChanged(NotifyHandler handler);
};

class ObservableCombo : public ObservableControl {
 public:
  using ObservableControl::ObservableControl;
};

class ObservableComboBox : public ObservableCombo {
 public:
  using ObservableCombo::ObservableCombo;
};

class ObservableList : public ObservableControl {
 public:
  using ObservableControl::ObservableControl;
};

class ObservableTab : public ObservableControl {
 public:
  using ObservableControl::ObservableControl;
};

class ObservableGifAnim : public ObservableControl {
 public:
  using ObservableControl::ObservableControl;
};

}  // namespace observable_util

// The process's wrappers, one per observed control, owned here and destroyed with their control.
class ObservableRegistry {
 public:
  static ObservableRegistry& GetInstance();

  // The control's wrapper, made on first request by the control's class name. Null only for a
  // null control.
  observable_util::ObservableControl* Get(ui::CControlUI* control);
  size_t size() const { return wrappers_.size(); }

 private:
  ObservableRegistry() = default;
  std::map<ui::CControlUI*, std::unique_ptr<observable_util::ObservableControl>> wrappers_;
};

// The wrapper as a button, option or rich edit; null when the control is of another kind.
observable_util::ObservableButton* GetObservableButton(ui::CControlUI* control);
observable_util::ObservableOption* GetObservableOption(ui::CControlUI* control);
observable_util::ObservableRichEdit* GetObservableRichEdit(ui::CControlUI* control);

// Runs `handler` on every click of the window's control `name`. False (and an error in the log)
// when there is no such control or it is no button.
bool BindClick(ui::CPaintManagerUI* manager, const std::string& name,
               std::function<void()> handler);
// Runs `handler` with the option that changed, for every option of the window's option group.
// A missing group binds nothing (false).
bool BindGroupSelectChanged(ui::CPaintManagerUI* manager, const std::string& group,
                            std::function<void(ui::COptionUI*)> handler);
