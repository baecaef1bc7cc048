/*
 * Holds the world settings as ordered key-value pairs and converts them between the OptionSettings
 * text, the local settings copy, and single-key reads and writes. Every load parses through
 * ParseOptionSettings, which splits with SplitTrimmed and trims with the code-point-aware helpers
 * above. LoadFromProfile only records which password pairs are still sealed. Every public reader
 * and writer calls OpenSealedPasswords first; it tries each sealed password once and remembers the
 * keys that failed. Those keys are left out of OptionSettingsValue but written back sealed by
 * ProfileValue, while opened passwords are sealed afresh on every profile write.
 */
#include "tool_edit_pal_server/worldsettingsstore.h"

#include <algorithm>

#include "base/hexencoding.h"
#include "base/logging.h"
#include "base/utfconvert.h"
#include "platform/privateprofile.h"
#include "platform/userdataprotection.h"
#include "programidentity.h"

namespace {

// The start of the last code point of a non-empty text, and its value.
size_t LastCodePoint(std::string_view text, char32_t* code_point) {
  size_t start = text.size() - 1;
  size_t limit = text.size() >= 4 ? text.size() - 4 : 0;
  // Steps back over continuation bytes (10xxxxxx), at most three of them, since a UTF-8 code point
  // is at most four bytes long.
  while (start > limit && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
    --start;
  // The code point is accepted only when it ends exactly at the text's end. For "é" (C3 A9), start
  // steps back to 0, decoding reads 2 bytes, and 2 equals the size, so 0 is returned.
  if (base::DecodeUTF8CodePoint(text, start, code_point) == text.size() - start)
    return start;
  *code_point = 0xFFFD;
  // Otherwise the last byte alone counts as the code point U+FFFD. That is not white space, so
  // trimming stops there.
  return text.size() - 1;
}

bool IsSettingsSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         c == 0x180E || (c >= 0x2000 && c <= 0x200A) || c == 0x200C || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view TrimSettingsSpace(std::string_view text) {
  char32_t c;
  while (!text.empty()) {
    size_t length = base::DecodeUTF8CodePoint(text, 0, &c);
    if (!IsSettingsSpace(c))
      break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    size_t start = LastCodePoint(text, &c);
    if (!IsSettingsSpace(c))
      break;
    // Drops the bytes of the last code point only.
    text.remove_suffix(text.size() - start);
  }
  return text;
}

// Length in UTF-16 code units, as the settings texts were first measured.
size_t Utf16Length(std::string_view text) {
  size_t units = 0;
  char32_t c;
  for (size_t pos = 0; pos < text.size();) {
    pos += base::DecodeUTF8CodePoint(text, pos, &c);
    // Code points from U+10000 on take a surrogate pair, which counts as two units.
    units += c >= 0x10000 ? 2 : 1;
  }
  return units;
}

std::vector<std::string_view> SplitTrimmed(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  // An empty text yields no parts, but a trailing separator yields a trailing empty part: "a,"
  // gives "a" and "".
  if (text.empty())
    return parts;
  size_t pos = 0;
  for (;;) {
    size_t end = text.find(separator, pos);
    parts.push_back(
        TrimSettingsSpace(text.substr(pos, end == std::string_view::npos ? end : end - pos)));
    if (end == std::string_view::npos)
      break;
    pos = end + 1;
  }
  return parts;
}

// Masks a password in every later log line, quoted and bare.
void MaskInLogs(std::string_view value) {
  logging::AddSecret(value);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    logging::AddSecret(value.substr(1, value.size() - 2));
  }
}

// A password as stored in the local copy, back to its plain value; false when it cannot be
// opened (another user's or machine's copy, a damaged file, or no key at hand now).
bool OpenStoredPassword(std::string_view key, std::string_view stored, std::string* plain) {
  // Copies written in the clear hold a quoted string, which is taken as it is.
  if (!stored.empty() && stored.front() == '"') {
    *plain = std::string(stored);
    return true;
  }
  std::string sealed;
  if (base::HexDecode(stored, &sealed) && platform::UnprotectUserData(sealed, plain)) {
    MaskInLogs(*plain);
    return true;
  }
  LOG(WARNING) << "the saved " << key
               << " cannot be opened (another user's or machine's copy, a damaged file, or no "
                  "key at hand); it is kept sealed and asked for again";
  return false;
}

// A password sealed for the local copy. One that cannot be sealed is written as an empty value,
// never in the clear: it then loads as a password that cannot be opened and is asked for again.
std::string SealPassword(std::string_view key, std::string_view plain) {
  std::string sealed;
  if (platform::ProtectUserData(plain, &sealed))
    return base::HexEncode(sealed);
  LOG(ERROR) << "cannot protect " << key << " for the local settings copy; it is not kept";
  return std::string();
}

}  // namespace

bool WorldSettingsStore::ParseOptionSettings(std::string_view text) {
  // "()" measures 2 and is refused, while "(A)" measures 3 and passes.
  if (Utf16Length(text) < 3)
    return false;
  char32_t c;
  size_t first = base::DecodeUTF8CodePoint(text, 0, &c);
  size_t last = LastCodePoint(text, &c);
  // The first and last code points are dropped whatever they are. "(A=1)" leaves "A=1", and
  // "[A=1]" leaves the same.
  std::string_view inner = last > first ? text.substr(first, last - first) : std::string_view();
  for (std::string_view piece : SplitTrimmed(inner, ',')) {
    std::vector<std::string_view> parts = SplitTrimmed(piece, '=');
    // "A=B=C" gives three parts and is dropped, and so is "A" with no equals sign. "A=" is kept
    // with an empty value.
    if (parts.size() == 2)
      pairs_.push_back({std::string(parts[0]), std::string(parts[1])});
  }
  return true;
}

bool WorldSettingsStore::LoadFromProfile(const std::filesystem::path& file) {
  std::string value = platform::GetProfileString(kSection, kKey, file);
  // Only the pairs this parse appends are examined for passwords. The indexes stay valid because
  // pairs_ is only appended to or changed in place, never shortened.
  size_t first_new = pairs_.size();
  bool ok = ParseOptionSettings(value);
  for (size_t i = first_new; i < pairs_.size(); ++i) {
    // The password's value is left as its stored text. It is opened later by OpenSealedPasswords.
    if (IsPasswordKey(pairs_[i].key))
      sealed_.push_back(i);
  }
  return ok;
}

void WorldSettingsStore::OpenSealedPasswords() const {
  for (size_t i : sealed_) {
    Pair& pair = pairs_[i];
    std::string plain;
    if (OpenStoredPassword(pair.key, pair.value, &plain)) {
      // The opened value replaces the sealed text in place, and any earlier failure mark for the
      // key is cleared.
      pair.value = std::move(plain);
      std::erase(unopened_passwords_, pair.key);
    } else if (std::find(unopened_passwords_.begin(), unopened_passwords_.end(), pair.key) ==
               unopened_passwords_.end()) {
      unopened_passwords_.push_back(pair.key);
    }
  }
  // Each sealed value is tried once. Later calls find nothing to do.
  sealed_.clear();
}

const std::vector<WorldSettingsStore::Pair>& WorldSettingsStore::pairs() const {
  // Opened passwords show their plain values. Unopened ones still hold their sealed text.
  OpenSealedPasswords();
  return pairs_;
}

bool WorldSettingsStore::LoadFromSettingsText(std::string_view file_text) {
  // The value is the text after the equals sign on the first OptionSettings line.
  auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  auto trim = [&](std::string_view text) {
    while (!text.empty() && is_blank(text.front()))
      text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
      text.remove_suffix(1);
    return text;
  };
  size_t pos = 0;
  while (pos < file_text.size()) {
    size_t lf = file_text.find('\n', pos);
    std::string_view line = file_text.substr(pos, lf == std::string_view::npos ? lf : lf - pos);
    pos = lf == std::string_view::npos ? file_text.size() : lf + 1;
    size_t eq = line.find('=');
    // The key is compared after trimming, so "OptionSettings = (...)" matches. The section is not
    // checked.
    if (eq != std::string_view::npos && trim(line.substr(0, eq)) == kKey) {
      // The first matching line decides, even when it fails to parse. Later lines are not tried.
      return ParseOptionSettings(trim(line.substr(eq + 1)));
    }
  }
  return false;
}

std::string WorldSettingsStore::Get(std::string_view key) const {
  OpenSealedPasswords();
  // The pair still holds its sealed text, which must not be handed out as a value.
  if (IsUnopenedPassword(key))
    return std::string();
  for (const Pair& pair : pairs_) {
    if (pair.key == key)
      return pair.value;
  }
  return std::string();
}

bool WorldSettingsStore::IsUnopenedPassword(std::string_view key) const {
  OpenSealedPasswords();
  return std::find(unopened_passwords_.begin(), unopened_passwords_.end(), key) !=
         unopened_passwords_.end();
}

bool WorldSettingsStore::Set(std::string_view key, std::string_view value) {
  if (!CanCarryKey(key) || !CanCarryValue(value)) {
    // The value is never logged. The key is logged only when it is well formed.
    LOG(WARNING) << "refused a value for " << (CanCarryKey(key) ? key : "a malformed key")
                 << " that the settings format cannot carry";
    return false;
  }
  // Opening first matters here. Otherwise a value Set writes over a still-sealed password would
  // later be "opened" as sealed text, and it would either be replaced or marked unopened.
  OpenSealedPasswords();
  if (IsPasswordKey(key)) {
    MaskInLogs(value);
    // The new value makes the password usable again, so it is sent and sealed again on the next
    // write.
    std::erase(unopened_passwords_, key);
  }
  for (Pair& pair : pairs_) {
    if (pair.key == key) {
      pair.value = std::string(value);
      return true;
    }
  }
  pairs_.push_back({std::string(key), std::string(value)});
  return true;
}

std::string WorldSettingsStore::OptionSettingsValue() const {
  OpenSealedPasswords();
  std::string text = "(";
  for (const Pair& pair : pairs_) {
    // Neither its sealed text nor an empty value would be the user's password.
    if (IsUnopenedPassword(pair.key))
      continue;
    // The check is on text length, not pair index, because skipped pairs must not leave a leading
    // comma.
    if (text.size() > 1)
      text += ',';
    text += pair.key;
    text += '=';
    text += pair.value;
  }
  text += ')';
  return text;
}

std::string WorldSettingsStore::ProfileValue() const {
  OpenSealedPasswords();
  std::string text = "(";
  for (size_t i = 0; i < pairs_.size(); ++i) {
    const Pair& pair = pairs_[i];
    if (i > 0)
      text += ',';
    text += pair.key;
    text += '=';
    // A password that could not be opened is written back as it was: the key may be at hand again
    // at the next start.
    if (IsPasswordKey(pair.key) && !IsUnopenedPassword(pair.key))
      text += SealPassword(pair.key, pair.value);
    else
      text += pair.value;
  }
  text += ')';
  return text;
}

bool WorldSettingsStore::WriteToProfile(const std::filesystem::path& file) const {
  if (!platform::WriteProfileString(kSection, kKey, ProfileValue(), file)) {
    LOG(ERROR) << "the local settings copy " << base::PathToUTF8(file) << " was not written";
    return false;
  }
  return true;
}

std::string WorldSettingsStore::ToSettingsText() const {
  // For example: "[/Script/Pal.PalGameWorldSettings]\r\nOptionSettings=(A=1)".
  return std::string("[") + kSection + "]\r\n" + kKey + "=" + OptionSettingsValue();
}

bool WorldSettingsStore::CanCarryValue(std::string_view value) {
  // The trim check rejects white space at either end, including non-ASCII spaces.
  if (!base::IsValidUTF8(value) || TrimSettingsSpace(value).size() != value.size())
    return false;
  size_t quotes = 0;
  for (unsigned char c : value) {
    // Bytes below 0x20 include tab, CR and LF. Bytes of multibyte code points are 0x80 or above
    // and pass.
    if (c == ',' || c == '=' || c < 0x20 || c == 0x7F)
      return false;
    if (c == '"')
      ++quotes;
  }
  if (quotes == 0)
    return true;
  // "\"abc\"" passes. "a\"b\"" has two quotes that do not enclose it, and "\"" has one, so both
  // fail.
  return quotes == 2 && value.size() >= 2 && value.front() == '"' && value.back() == '"';
}

bool WorldSettingsStore::CanCarryKey(std::string_view key) {
  return !key.empty() && key.find('"') == std::string_view::npos && CanCarryValue(key);
}

bool WorldSettingsStore::IsPasswordKey(std::string_view key) {
  // The comparison is exact and case-sensitive.
  return key == "AdminPassword" || key == "ServerPassword";
}

std::string LocalSettingsFileName(bool china_edition) {
  return china_edition ? "VtPalServerConfig.ini" : "NorrPalServerConfig.ini";
}

std::string LocalSettingsFileName() { return LocalSettingsFileName(kEdition == China); }

std::string PresetFileName(int number) {
  // PresetFileName(1) gives "PalWorldSettings1.ini".
  return "PalWorldSettings" + std::to_string(number) + ".ini";
}

void LoadInitialWorldSettings(
    WorldSettingsStore* store, const std::filesystem::path& local_copy,
    const std::function<bool(const std::string& name, std::string* bytes)>& read_skin_file,
    const std::function<bool(WorldSettingsStore* store)>& seed_from_local_server) {
  // On false the parse changed nothing, so the later seeds start from the store as it was.
  if (store->LoadFromProfile(local_copy))
    return;
  if (seed_from_local_server && seed_from_local_server(store))
    return;
  std::string text;
  if (read_skin_file && read_skin_file(kDefaultSettingsFileName, &text)) {
    // The result is ignored. When the parse fails, the store is simply left as it was.
    store->LoadFromSettingsText(text);
  }
}
