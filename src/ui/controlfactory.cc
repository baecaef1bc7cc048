/*
 * Process-wide registry mapping class names to creator callables: RegistControl replaces any
 * earlier creator under the same name. CreateControl returns null for unknown names or empty
 * creators.
 */
#include "ui/controlfactory.h"

namespace ui {

CControlFactory* CControlFactory::GetInstance() {
  static CControlFactory* instance = new CControlFactory;
  return instance;
}

void CControlFactory::RegistControl(std::string_view class_name, Creator creator) {
  creators_[std::string(class_name)] = std::move(creator);
}

CControlUI* CControlFactory::CreateControl(std::string_view class_name) const {
  auto it = creators_.find(class_name);
  if (it == creators_.end() || !it->second)
    return nullptr;
  return it->second();
}

bool CControlFactory::Has(std::string_view class_name) const {
  return creators_.count(std::string(class_name)) > 0;
}

}  // namespace ui
