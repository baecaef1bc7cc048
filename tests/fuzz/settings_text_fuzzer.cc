// The default settings file (PalWorldSettings.ini of the skin, or a preset) read with
// LoadFromSettingsText. Whatever the text, reading must not crash, and the settings text the store
// then sends reads back as the same settings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzzcheck.h"
#include "platform/userdataprotection.h"
#include "tool_edit_pal_server/worldsettingsstore.h"

// Sealing needs the user's key; the settings text never holds sealed values.
namespace platform {
bool ProtectUserData(std::string_view, std::string*) { return false; }
bool UnprotectUserData(std::string_view, std::string*) { return false; }
}  // namespace platform

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  WorldSettingsStore store;
  if (!store.LoadFromSettingsText(text)) {
    Check(store.pairs().empty());
    return 0;
  }
  const std::string sent = store.ToSettingsText();
  Check(sent.find('\n') == sent.rfind('\n'));  // the section line and one OptionSettings line
  WorldSettingsStore again;
  again.LoadFromSettingsText(sent);
  Check(again.pairs() == store.pairs());
  Check(again.ToSettingsText() == sent);
  return 0;
}
