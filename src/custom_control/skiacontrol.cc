#include "custom_control/skiacontrol.h"

// ---- extension styles

gfx::Color ButtonExtensionStyle::StateColors::For(uint32_t state) const {
  if (state & ui::UISTATE_DISABLED)
    return disabled;
  if (state & ui::UISTATE_PUSHED)
    return pushed;
  if (state & ui::UISTATE_HOT)
    return hot;
  return 0;
}

void ButtonExtensionStyle::SetAttribute(std::string_view name, std::string_view value) {
  struct Entry {
    const char* name;
    gfx::Color StateColors::*member;
    StateColors ButtonExtensionStyle::*kind;
  };
  static const Entry kEntries[] = {
      {"shadowhotbkcolor", &StateColors::hot, &ButtonExtensionStyle::shadow_},
      {"shadowpushedbkcolor", &StateColors::pushed, &ButtonExtensionStyle::shadow_},
      {"shadowdisabledbkcolor", &StateColors::disabled, &ButtonExtensionStyle::shadow_},
      {"hotbordercolor", &StateColors::hot, &ButtonExtensionStyle::border_},
      {"pushedbordercolor", &StateColors::pushed, &ButtonExtensionStyle::border_},
      {"disabledbordercolor", &StateColors::disabled, &ButtonExtensionStyle::border_},
      {"hotbkcolor2", &StateColors::hot, &ButtonExtensionStyle::bk2_},
      {"pushedbkcolor2", &StateColors::pushed, &ButtonExtensionStyle::bk2_},
      {"disabledbkcolor2", &StateColors::disabled, &ButtonExtensionStyle::bk2_},
  };
  for (const auto& e : kEntries)
    if (name == e.name) {
      (this->*e.kind).*e.member = ui::ParseColor(value);
      return;
    }
}

gfx::Color ButtonExtensionStyle::ShadowColorFor(uint32_t state) const { return shadow_.For(state); }
gfx::Color ButtonExtensionStyle::BorderColorFor(uint32_t state) const { return border_.For(state); }
gfx::Color ButtonExtensionStyle::BkColor2For(uint32_t state) const { return bk2_.For(state); }

bool OptionExtensionStyle::IsSelected() const {
  auto* option = ui::ControlCast<ui::COptionUI>(control_, "Option");
  return option && option->IsSelected();
}

void OptionExtensionStyle::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "shadowselectedbkcolor")
    selected_shadow_ = ui::ParseColor(value);
  else if (name == "selectedbordercolor")
    selected_border_ = ui::ParseColor(value);
  else if (name == "selectedbkcolor2")
    selected_bk2_ = ui::ParseColor(value);
  else
    ButtonExtensionStyle::SetAttribute(name, value);
}

gfx::Color OptionExtensionStyle::ShadowColorFor(uint32_t state) const {
  return IsSelected() ? selected_shadow_ : ButtonExtensionStyle::ShadowColorFor(state);
}
gfx::Color OptionExtensionStyle::BorderColorFor(uint32_t state) const {
  return IsSelected() ? selected_border_ : ButtonExtensionStyle::BorderColorFor(state);
}
gfx::Color OptionExtensionStyle::BkColor2For(uint32_t state) const {
  return IsSelected() ? selected_bk2_ : ButtonExtensionStyle::BkColor2For(state);
}
