/*
 * Maps each custom control class name to a creator that makes a new control of that class and
 * returns it as a base control pointer. Registration with the toolkit's factory and the cached
 * name list are both built from the same Registrations list. They therefore always hold the same
 * names in the same order.
 */
#include "custom_control/customcontrols.h"

#include <functional>
#include <utility>

#include "custom_control/gdipluscontrol.h"
#include "custom_control/myring.h"
#include "custom_control/roundbutton.h"
#include "custom_control/skiacontrol.h"
#include "ui/controlfactory.h"

namespace {

using Creator = std::function<ui::CControlUI*()>;

template <typename T>
std::pair<std::string, Creator> Entry(const char* name) {
  // Each call makes a fresh T. The cast lets every entry share one Creator type.
  return {name, [] { return static_cast<ui::CControlUI*>(new T); }};
}

std::vector<std::pair<std::string, Creator>> Registrations() {
  return {
      Entry<CRoundButtonUI>("CRoundButtonUI"),
      Entry<CButtonPlusUI>("CButtonPlusUI"),
      Entry<CHorizontalLayoutPlusUI>("CHorizontalLayoutPlusUI"),
      Entry<CVerticalLayoutPlusUI>("CVerticalLayoutPlusUI"),
      Entry<COptionPlusUI>("COptionPlusUI"),
      Entry<CLabelPlusUI>("CLabelPlusUI"),
      Entry<CControlExUI>("CControlExUI"),
      Entry<CEditExUI>("CEditExUI"),
      Entry<CRichEditExUI>("CRichEditExUI"),
      Entry<CHorizontalLayoutExUI>("CHorizontalLayoutExUI"),
      Entry<CVerticalLayoutExUI>("CVerticalLayoutExUI"),
      Entry<CContainerExUI>("CContainerExUI"),
      Entry<COptionExUI>("COptionExUI"),
      Entry<CLabelExUI>("CLabelExUI"),
      Entry<CListHeaderExUI>("CListHeaderExUI"),
      Entry<CComboExUI>("CComboExUI"),
      Entry<CTextExUI>("CTextExUI"),
      Entry<CTabLayoutExUI>("CTabLayoutExUI"),
      Entry<CProgressExUI>("CProgressExUI"),
      Entry<CList2ExUI>("CList2ExUI"),
      Entry<CListContainerElementExUI>("CListContainerElementExUI"),
      Entry<CTileLayoutExUI>("CTileLayoutExUI"),
      Entry<CCheckBoxExUI>("CCheckBoxExUI"),
      Entry<CMYRingUI>("CMYRingUI"),
  };
}

}  // namespace

void RegisterCustomControls() {
  auto* factory = ui::CControlFactory::GetInstance();
  // Registrations builds a new list on each call, so its creators can be moved into the factory.
  for (auto& [name, creator] : Registrations())
    factory->RegistControl(name, std::move(creator));
}

const std::vector<std::string>& CustomControlClassNames() {
  // The names are copied once, on the first call, from a separate list whose creators are then
  // discarded.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (auto& entry : Registrations())
      n.push_back(entry.first);
    return n;
  }();
  return names;
}
