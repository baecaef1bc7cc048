#pragma once

#include <cstdint>
#include <string_view>

namespace ui {

// What a control is to assistive technology (a screen reader, a testing tool). The window host
// turns these into its platform's accessibility objects; the toolkit knows no platform.
enum class AccessibleRole {
  kNone,  // not exposed: a decoration; its children are exposed in its place
  kPanel,
  kScrollPane,
  kLabel,
  kPushButton,
  kToggleButton,
  kRadioButton,
  kCheckBox,
  kText,
  kPasswordText,
  kComboBox,
  kList,
  kListItem,
  kPageTabList,
  kPageTab,
  kDialog,        // an overlay that holds the keyboard until it closes
  kAlert,         // the same, with a message that is read out when it appears
  kNotification,  // a passing message, announced when it appears
};

// The "accessiblerole" attribute's names ("dialog", "alert" ...); kNone for unknown names.
AccessibleRole ParseAccessibleRole(std::string_view name);
// True for the roles of overlays that trap the keyboard (dialogs and alerts).
inline bool IsModalRole(AccessibleRole role) {
  return role == AccessibleRole::kDialog || role == AccessibleRole::kAlert;
}

// A control's states for assistive technology (flags).
inline constexpr uint32_t kAccessibleEnabled = 1u << 0;
inline constexpr uint32_t kAccessibleVisible = 1u << 1;
inline constexpr uint32_t kAccessibleShowing = 1u << 2;
inline constexpr uint32_t kAccessibleFocusable = 1u << 3;
inline constexpr uint32_t kAccessibleFocused = 1u << 4;
inline constexpr uint32_t kAccessibleCheckable = 1u << 5;
inline constexpr uint32_t kAccessibleChecked = 1u << 6;
inline constexpr uint32_t kAccessibleSelectable = 1u << 7;
inline constexpr uint32_t kAccessibleSelected = 1u << 8;
inline constexpr uint32_t kAccessibleEditable = 1u << 9;
inline constexpr uint32_t kAccessibleExpandable = 1u << 10;
inline constexpr uint32_t kAccessibleExpanded = 1u << 11;
inline constexpr uint32_t kAccessibleModal = 1u << 12;
inline constexpr uint32_t kAccessibleSingleLine = 1u << 13;

// Selected or checked: what both platforms' selection interfaces report as selected.
inline bool IsSelectedState(uint32_t states) {
  return (states & (kAccessibleSelected | kAccessibleChecked)) != 0;
}

// What changed about a control; the paint manager passes these to its host.
enum class AccessibleEvent {
  kFocus,     // the control took the keyboard focus (null control: nothing has it)
  kStates,    // enabled, checked, selected, expanded ... may have changed
  kName,      // its text, and so its accessible name
  kText,      // an edit's text
  kCaret,     // an edit's caret or selection
  kChildren,  // children came, went, were shown or hidden (a page, an overlay)
};

}  // namespace ui
