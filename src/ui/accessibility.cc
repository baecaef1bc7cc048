/*
 * Turns an "accessiblerole" attribute value into an AccessibleRole by scanning a fixed table of
 * names and comparing each with EqualsNoCase, so the spelling in markup and in the table need not
 * agree on case.
 */
#include "ui/accessibility.h"

#include <utility>

#include "ui/uiutil.h"

namespace ui {

AccessibleRole ParseAccessibleRole(std::string_view name) {
  static constexpr std::pair<std::string_view, AccessibleRole> kNames[] = {
      {"panel", AccessibleRole::kPanel},
      {"scrollpane", AccessibleRole::kScrollPane},
      {"label", AccessibleRole::kLabel},
      {"pushbutton", AccessibleRole::kPushButton},
      {"togglebutton", AccessibleRole::kToggleButton},
      {"radiobutton", AccessibleRole::kRadioButton},
      {"checkbox", AccessibleRole::kCheckBox},
      {"text", AccessibleRole::kText},
      {"passwordtext", AccessibleRole::kPasswordText},
      {"combobox", AccessibleRole::kComboBox},
      {"list", AccessibleRole::kList},
      {"listitem", AccessibleRole::kListItem},
      {"pagetablist", AccessibleRole::kPageTabList},
      {"pagetab", AccessibleRole::kPageTab},
      {"dialog", AccessibleRole::kDialog},
      {"alert", AccessibleRole::kAlert},
      {"notification", AccessibleRole::kNotification},
  };
  // The first table entry that matches wins; a name that matches none, unknown or misspelt, gives
  // kNone, which leaves the control unexposed.
  for (const auto& [known, role] : kNames)
    if (EqualsNoCase(name, known))
      return role;
  return AccessibleRole::kNone;
}

}  // namespace ui
