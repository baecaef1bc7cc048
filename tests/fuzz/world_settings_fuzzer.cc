// Settings files are outside input: whatever they hold, reading them must not crash, and what the
// store writes must read back as the same settings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzzcheck.h"
#include "platform/privateprofile.h"
#include "platform/userdataprotection.h"
#include "tool_edit_pal_server/worldsettingsstore.h"

// Sealing needs the user's key; the parser does not.
namespace platform {
bool ProtectUserData(std::string_view, std::string*) { return false; }
bool UnprotectUserData(std::string_view, std::string*) { return false; }
}  // namespace platform

namespace {

constexpr const char* kSection = WorldSettingsStore::kSection;
constexpr const char* kKey = WorldSettingsStore::kKey;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The file as the settings copy: read the value, parse it, write it back.
  const std::string value = platform::FindProfileValue(input, kSection, kKey);
  WorldSettingsStore store;
  store.ParseOptionSettings(value);
  store.ToSettingsText();
  const std::string written = store.OptionSettingsValue();
  if (platform::IsWritableProfileEntry(kSection, kKey, written)) {
    const std::string updated = platform::SetProfileValue(input, kSection, kKey, written);
    Check(platform::FindProfileValue(updated, kSection, kKey) == written);
    WorldSettingsStore again;
    again.ParseOptionSettings(platform::FindProfileValue(updated, kSection, kKey));
    Check(again.pairs() == store.pairs());
  }

  // The whole input as one value: the store either refuses it or carries it as one setting.
  WorldSettingsStore carried;
  if (carried.Set("ServerName", input)) {
    Check(WorldSettingsStore::CanCarryValue(input));
    carried.Set("Next", "1");
    WorldSettingsStore back;
    back.ParseOptionSettings(carried.OptionSettingsValue());
    Check(back.pairs() == carried.pairs());
  }
  return 0;
}
