/*
 * Sets up a window's controller. Create initialises the paint manager with the host and timers,
 * builds the layout from the skin path, attaches it, registers the controller as a notifier, and
 * only then calls InitWindow.
 */
#include "ui/windowimplbase.h"

#include "base/logging.h"
#include "ui/dialogbuilder.h"

namespace ui {

WindowImplBase::WindowImplBase() = default;

WindowImplBase::~WindowImplBase() { m_pm.RemoveNotifier(this); }

bool WindowImplBase::Create(WindowHost* host, TimerService* timers, std::string* error) {
  m_pm.Init(host, timers);
  // With folder "skins" and file "main.xml" the path is "skins/main.xml"; with an empty folder it
  // is just "main.xml".
  std::string file =
      GetSkinFolder().empty() ? GetSkinFile() : GetSkinFolder() + "/" + GetSkinFile();
  CDialogBuilder builder;
  std::string local_error;
  // Elements the builder cannot make itself go to the virtual CreateControl, so a subclass can
  // supply its own controls.
  CControlUI* root = builder.Create(file, &m_pm, &local_error, [this](std::string_view element) {
    return CreateControl(element);
  });
  if (!root) {
    LOG(ERROR) << "layout not built: " << local_error;
    if (error)
      *error = local_error;
    return false;
  }
  m_pm.AttachDialog(root);
  m_pm.AddNotifier(this);
  InitWindow();
  return true;
}

CControlUI* WindowImplBase::CreateControl(std::string_view) { return nullptr; }

void WindowImplBase::Notify(TNotifyUI&) {}

// Does nothing until a host has been given through Create.
void WindowImplBase::Close() {
  if (m_pm.GetHost())
    m_pm.GetHost()->Close();
}

std::string LayoutLoadFailureText(std::string_view layout_file) {
  return "Failed to load resource file\xEF\xBC\x9A" + std::string(layout_file);
}

}  // namespace ui
