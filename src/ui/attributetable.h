#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/uiutil.h"

namespace ui {

// Marks a table entry whose name matches in any case.
struct AnyCase {};
inline constexpr AnyCase kAnyCase{};

// The layout attributes one control class understands, declared once as a table of name, typed
// parser and setter. A class's SetAttribute looks the name up in its own table and hands names
// it does not know to its base class, so every class lists only what it adds:
//
//   void CMyButtonUI::SetAttribute(std::string_view name, std::string_view value) {
//     static const ui::AttributeTable<CMyButtonUI> kAttributes{
//         {"caption", &CMyButtonUI::SetCaption},                 // gets the text as written
//         {"count", ui::ParseInt, &CMyButtonUI::SetCount},       // parsed, then set
//         {"tint", ui::ParseColor, ui::SetMember(&CMyButtonUI::tint_)},  // no setter of its own
//         {"glow", ui::ParseInt, [](CMyButtonUI& c, int v) { c.SetGlow(v, true); }},
//         {ui::kAnyCase, "blur", ui::ParseFloat, &CMyButtonUI::SetBlur},  // "Blur" too
//     };
//     if (!kAttributes.Apply(*this, name, value))
//       ui::CButtonUI::SetAttribute(name, value);
//   }
//
// A setter is anything std::invoke can call with the control and the parsed value: a member
// function (virtual ones dispatch as usual) or a lambda, which may touch the class's private
// members since it is written inside the class's own function. Names compare exactly unless the
// entry starts with kAnyCase. Names must outlive the table (string literals do).
template <typename T>
class AttributeTable {
 public:
  using ApplyFunction = std::function<void(T& control, std::string_view value)>;

  struct Entry {
    // The setter receives the value as written.
    template <typename Setter>
    Entry(std::string_view attribute, Setter setter)
        : name(attribute), apply([setter](T& control, std::string_view value) {
            std::invoke(setter, control, value);
          }) {}
    // The setter receives what `parse` makes of the value.
    template <typename Parser, typename Setter>
    Entry(std::string_view attribute, Parser parse, Setter setter)
        : name(attribute), apply([parse, setter](T& control, std::string_view value) {
            std::invoke(setter, control, parse(value));
          }) {}
    template <typename... Args>
    Entry(AnyCase, std::string_view attribute, Args... args) : Entry(attribute, args...) {
      ignore_case = true;
    }

    std::string_view name;
    ApplyFunction apply;
    bool ignore_case = false;
  };

  AttributeTable(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) {
      if (e.ignore_case)
        any_case_.push_back(e);
      else
        exact_.emplace(e.name, e.apply);
    }
  }

  // Applies the attribute when the table knows its name; false otherwise (the caller then asks
  // its base class).
  bool Apply(T& control, std::string_view name, std::string_view value) const {
    if (auto it = exact_.find(name); it != exact_.end()) {
      it->second(control, value);
      return true;
    }
    for (const Entry& e : any_case_) {
      if (EqualsNoCase(e.name, name)) {
        e.apply(control, value);
        return true;
      }
    }
    return false;
  }

 private:
  std::map<std::string_view, ApplyFunction, std::less<>> exact_;
  std::vector<Entry> any_case_;
};

// A setter for state without a setter of its own: stores the value in the data member and
// repaints the control (when the table is for something that paints).
template <typename T, typename M>
auto SetMember(M T::*member) {
  return [member](T& object, const auto& value) {
    object.*member = value;
    if constexpr (requires { object.Invalidate(); })
      object.Invalidate();
  };
}

}  // namespace ui
