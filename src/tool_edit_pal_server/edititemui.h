#pragma once

#include <functional>
#include <string_view>

#include "gfx/color.h"
#include "tool_edit_pal_server/worldsettingsstore.h"
#include "ui/layouts.h"

namespace ui {
class CComboUI;
class CLabelUI;
class COptionUI;
class CRichEditUI;
}  // namespace ui
class EditItemModel;

// One row of the world-settings form: the setting's name and, by the schema item's type, a text
// entry (with its allowed range beside it), a switch or a drop-down.
//
// A row is invalid exactly while its border has kErrorColor: a text entry whose number lies
// outside the allowed range, or whose value the settings format cannot carry (a double quote, a
// comma or an equals sign inside), or a password row waiting for its password (see
// AskForPasswordAgain). Values loaded at start are shown as they are, unchecked; the check runs on
// every edit. UI thread only.
class EditItemUI : public ui::CHorizontalLayoutUI {
 public:
  static constexpr gfx::Color kErrorColor = 0xFFFF5B5B;
  // Called after every check of the row with its result.
  using ChangeHandler = std::function<void(bool valid)>;

  // Builds the row's controls from `item`, which must outlive the row. Call before the row joins
  // a window: the drop-down's initial choice is then made without a selection notification.
  explicit EditItemUI(const EditItemModel* item);

  void SetChangeHandler(ChangeHandler handler) { change_handler_ = std::move(handler); }

  // Checks the text entry's value, colours the row by the result and reports it to the change
  // handler. Runs on every text change.
  void ValidateRange();
  // For a stored password that could not be opened: empties the entry and keeps the row invalid,
  // with a tooltip asking for the password, until something is typed, so that the form never
  // sends an empty password in its place. Call once the row is in the form.
  void AskForPasswordAgain();
  bool IsInvalid() const { return GetBorderColor() == kErrorColor; }

  // The pair the row saves: the entry's text (in double quotes for a text setting), "True" or
  // "False" for a switch, the chosen value of a drop-down. A drop-down whose loaded value matched
  // none of its choices keeps that value.
  WorldSettingsStore::Pair GetKeyValue() const;

  const EditItemModel& item() const { return *item_; }
  ui::CLabelUI* name_label() const { return name_label_; }
  ui::CRichEditUI* value_edit() const { return value_edit_; }
  ui::CLabelUI* range_label() const { return range_label_; }
  ui::COptionUI* switch_option() const { return switch_; }
  ui::CComboUI* drop_down() const { return drop_down_; }
  // The control that takes the keyboard focus; null for none.
  ui::CControlUI* value_control() const;

 private:
  ui::CControlUI* CreateTextEntry();
  ui::CControlUI* CreateSwitch();
  ui::CControlUI* CreateDropDown();

  const EditItemModel* item_;
  ui::CLabelUI* name_label_ = nullptr;
  ui::CRichEditUI* value_edit_ = nullptr;
  ui::CLabelUI* range_label_ = nullptr;
  ui::COptionUI* switch_ = nullptr;
  ui::CComboUI* drop_down_ = nullptr;
  ChangeHandler change_handler_;
  bool password_asked_for_ = false;
};

// True when `text` is one decimal number (sign and exponent allowed, nothing around it) within
// the inclusive bounds of `allowed_range` ("0.100000-5.000000"). The bounds are read leniently:
// each piece up to its first character that is no part of a number, a missing or unreadable one
// as 0.
bool IsNumberInAllowedRange(std::string_view allowed_range, std::string_view text);
