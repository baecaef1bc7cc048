#pragma once

#include <string>

#include "ui/paintmanager.h"

namespace ui {

// A window's controller: builds its layout from the skin file, then gets InitWindow and every
// notification (Notify). The screen is reached only through the WindowHost given to Create.
class WindowImplBase : public INotifyUI {
 public:
  WindowImplBase();
  ~WindowImplBase() override;

  // Builds the layout and attaches it to the paint manager. False, with `error` naming the file
  // and element, when the layout cannot be built; the window is then unusable.
  bool Create(WindowHost* host, TimerService* timers, std::string* error);

  virtual std::string GetWindowClassName() const = 0;
  virtual std::string GetSkinFile() = 0;
  virtual std::string GetSkinFolder() { return {}; }
  // Makes controls of elements neither the toolkit nor the factory knows; null by default.
  virtual CControlUI* CreateControl(std::string_view element);
  // After the layout is built and attached.
  virtual void InitWindow() {}
  void Notify(TNotifyUI& msg) override;
  // Called once the host has closed the window.
  virtual void OnFinalMessage() {}

  CPaintManagerUI& GetPaintManager() { return m_pm; }
  WindowHost* GetHost() const { return m_pm.GetHost(); }
  void Close();

 protected:
  CPaintManagerUI m_pm;
};

// The message shown when a window's layout cannot be loaded.
std::string LayoutLoadFailureText(std::string_view layout_file);

}  // namespace ui
