#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pugi {
class xml_node;
}

namespace ui {

class CControlUI;
class CPaintManagerUI;

// Builds controls from an XML layout:
//
//   <Window size="596,700" caption="0,0,0,68" roundcorner="16,16">
//     <Include source="font_en.xml"/>            (its Font/Default/Style elements join in)
//     <Font id="104" name="Arial" size="14" bold="true" default="true"/>
//     <Default name="Button" value="textcolor=&quot;#FFFFFFFF&quot;"/>
//     <Style name="switch_option" value="width=&quot;34&quot; ..."/>
//     <VerticalLayout> ... controls ... </VerticalLayout>
//   </Window>
//
// Elements name built-in controls ("Button", "VerticalLayout" ...) or, through
// CControlFactory, the program's own classes ("C" + element + "UI"). Each attribute goes to the
// control's SetAttribute. A malformed layout gives null and an error naming the file and the
// element; it never crashes.
class CDialogBuilder {
 public:
  // Asked for elements that neither the built-in table nor the factory knows.
  using CreateCallback = std::function<CControlUI*(std::string_view element)>;

  // Reads `file` through the resource manager.
  CControlUI* Create(std::string_view file, CPaintManagerUI* manager, std::string* error,
                     CreateCallback callback = {});
  CControlUI* CreateFromString(std::string_view xml, std::string_view file_label,
                               CPaintManagerUI* manager, std::string* error,
                               CreateCallback callback = {});

  // A built-in control for an element name, or null.
  static CControlUI* CreateBuiltin(std::string_view element);

 private:
  bool ParseWindowChildren(const pugi::xml_node& node, CPaintManagerUI* manager, int depth);
  CControlUI* ParseControl(const pugi::xml_node& node, CPaintManagerUI* manager);
  bool Fail(const std::string& what, const pugi::xml_node& node);

  std::string file_;
  std::string* error_ = nullptr;
  CreateCallback callback_;
  CControlUI* root_ = nullptr;
  int control_depth_ = 0;
};

}  // namespace ui
