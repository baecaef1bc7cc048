/*
 * Holds the extra per-state colours of extended buttons and options, set from layout attributes.
 * ButtonExtensionStyle keeps one hot, pushed and disabled triple each for shadow, border and
 * second background colour. Each lookup resolves a state through StateColors::For.
 * OptionExtensionStyle answers from its selected colours whenever the control is a selected
 * option, and otherwise defers to the button lookups.
 */
#include "custom_control/skiacontrol.h"

// ---- extension styles

gfx::Color ButtonExtensionStyle::StateColors::For(uint32_t state) const {
  // The order makes disabled win over pushed and pushed over hot; a focused-only or selected-only
  // state gives 0.
  if (state & ui::UISTATE_DISABLED)
    return disabled;
  if (state & ui::UISTATE_PUSHED)
    return pushed;
  if (state & ui::UISTATE_HOT)
    return hot;
  return 0;
}

void ButtonExtensionStyle::SetAttribute(std::string_view name, std::string_view value) {
  using S = ButtonExtensionStyle;
  // Returns a setter for one colour kind and one state, e.g. "pushedbordercolor" writes
  // border_.pushed.
  auto set = [](StateColors S::*kind, gfx::Color StateColors::*state) {
    return [kind, state](S& style, gfx::Color color) { (style.*kind).*state = color; };
  };
  static const ui::AttributeTable<S> kAttributes{
      {"shadowhotbkcolor", ui::ParseColor, set(&S::shadow_, &StateColors::hot)},
      {"shadowpushedbkcolor", ui::ParseColor, set(&S::shadow_, &StateColors::pushed)},
      {"shadowdisabledbkcolor", ui::ParseColor, set(&S::shadow_, &StateColors::disabled)},
      {"hotbordercolor", ui::ParseColor, set(&S::border_, &StateColors::hot)},
      {"pushedbordercolor", ui::ParseColor, set(&S::border_, &StateColors::pushed)},
      {"disabledbordercolor", ui::ParseColor, set(&S::border_, &StateColors::disabled)},
      {"hotbkcolor2", ui::ParseColor, set(&S::bk2_, &StateColors::hot)},
      {"pushedbkcolor2", ui::ParseColor, set(&S::bk2_, &StateColors::pushed)},
      {"disabledbkcolor2", ui::ParseColor, set(&S::bk2_, &StateColors::disabled)},
  };
  // Unknown names are ignored here; the owning control passes every name to its base as well.
  kAttributes.Apply(*this, name, value);
}

gfx::Color ButtonExtensionStyle::ShadowColorFor(uint32_t state) const { return shadow_.For(state); }
gfx::Color ButtonExtensionStyle::BorderColorFor(uint32_t state) const { return border_.For(state); }
gfx::Color ButtonExtensionStyle::BkColor2For(uint32_t state) const { return bk2_.For(state); }

bool OptionExtensionStyle::IsSelected() const {
  // False when the control is not an option, so such controls always use the button lookups.
  auto* option = ui::ControlCast<ui::COptionUI>(control_, "Option");
  return option && option->IsSelected();
}

void OptionExtensionStyle::SetAttribute(std::string_view name, std::string_view value) {
  using S = OptionExtensionStyle;
  static const ui::AttributeTable<S> kAttributes{
      {"shadowselectedbkcolor", ui::ParseColor, ui::SetMember(&S::selected_shadow_)},
      {"selectedbordercolor", ui::ParseColor, ui::SetMember(&S::selected_border_)},
      {"selectedbkcolor2", ui::ParseColor, ui::SetMember(&S::selected_bk2_)},
  };
  if (!kAttributes.Apply(*this, name, value))
    ButtonExtensionStyle::SetAttribute(name, value);
}

gfx::Color OptionExtensionStyle::ShadowColorFor(uint32_t state) const {
  // While selected, the selected colour is returned even when 0, so hot, pushed and disabled
  // colours are not used.
  return IsSelected() ? selected_shadow_ : ButtonExtensionStyle::ShadowColorFor(state);
}
gfx::Color OptionExtensionStyle::BorderColorFor(uint32_t state) const {
  return IsSelected() ? selected_border_ : ButtonExtensionStyle::BorderColorFor(state);
}
gfx::Color OptionExtensionStyle::BkColor2For(uint32_t state) const {
  return IsSelected() ? selected_bk2_ : ButtonExtensionStyle::BkColor2For(state);
}
