// Builds, lays out and paints whatever layout the input is, and reads it as a text table too;
// must never crash.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ui/dialogbuilder.h"
#include "ui/offscreenhost.h"
#include "ui/paintmanager.h"
#include "ui/resourcemanager.h"

// Fontconfig and Pango keep process-wide caches of every font they were asked for; those are no
// leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\n"
         "leak:libpangocairo-1.0.so\nleak:libharfbuzz.so\nleak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string xml(reinterpret_cast<const char*>(data), size);
  ui::CResourceManager& resources = ui::CResourceManager::GetInstance();
  if (resources.LoadLanguageFromString(xml))
    (void)resources.GetText("res_err_server_conn");
  resources.ClearTexts();
  ui::ManualTimerService timers;  // outlives the window: its timers stop with it
  ui::CPaintManagerUI pm;
  ui::OffscreenHost host(&pm);
  pm.Init(&host, &timers);
  ui::CDialogBuilder builder;
  std::string error;
  ui::CControlUI* root = builder.CreateFromString(xml, "fuzz.xml", &pm, &error);
  if (!root)
    return 0;
  // Keep the off-screen image small: the window size comes from the input.
  ui::Size s = pm.GetInitSize();
  pm.SetInitSize({std::clamp(s.cx, 0, 256), std::clamp(s.cy, 0, 256)});
  pm.AttachDialog(root);
  pm.Render();
  host.Click(10, 10);
  host.TypeText("x");
  host.Wheel(20, 20, -120);
  pm.Render();
  return 0;
}
