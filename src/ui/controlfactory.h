#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace ui {

class CControlUI;

// Creators of the program's own control classes, by class name ("C" + element name + "UI").
// The layout builder asks here for every element it does not know itself. Registration happens
// at start-up on the UI thread.
class CControlFactory {
 public:
  using Creator = std::function<CControlUI*()>;

  static CControlFactory* GetInstance();

  // A later registration of the same name replaces the earlier one.
  void RegistControl(std::string_view class_name, Creator creator);
  // A new control of the class, or null when none is registered.
  CControlUI* CreateControl(std::string_view class_name) const;
  bool Has(std::string_view class_name) const;

 private:
  std::map<std::string, Creator, std::less<>> creators_;
};

}  // namespace ui
