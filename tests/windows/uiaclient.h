#pragma once

#include <string>
#include <vector>

namespace uia_client {

// An element as UI Automation's core client functions give it.
struct Element {
  void* node = nullptr;  // HUIANODE
  std::string id;        // AutomationId
  std::string name;
  int type = 0;  // control type
  bool password = false;
  bool enabled = false;
  bool focusable = false;
};

// "element id=ID name=NAME type=N password=0|1 enabled=0|1 focusable=0|1"
std::string Describe(const Element& element);

// UI Automation's core client functions (UIAutomationCoreApi.h: UiaNodeFromHandle, UiaFind,
// UiaGetPropertyValue ...), looked up in uiautomationcore.dll, which mingw-w64 has no import
// library for. Any thread with COM; the calls are the platform's, as a screen reader makes them.
class Client {
 public:
  // False, saying why, when the reading functions are missing.
  bool Load(std::string* error);
  // Every element below the window's (an HWND), in tree order.
  bool Descendants(void* window, std::vector<Element>* elements, std::string* error);
  void Release(std::vector<Element>* elements);

  // Acting through patterns; the functions may be stubs that end the process (Wine 8's are).
  bool HasPatternFunctions() const;
  // Calls UiaGetPatternProvider with no node: an implementation answers with an error.
  void ProbePatternFunctions();
  bool SetValue(const Element& element, const wchar_t* text);
  bool Invoke(const Element& element);

 private:
  struct Api;
  const Api* api_ = nullptr;
};

}  // namespace uia_client
