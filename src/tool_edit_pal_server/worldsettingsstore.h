#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The world settings of the rented server as an ordered list of key-value pairs: what sits between
// the settings-file texts (the local settings copy, the text sent to the service) and the settings
// form.
//
// The settings value reads "(Key=Value,Key=Value,...)". Parsing drops the first and the last
// character unchecked, splits at every comma and then at every equals sign, trims white space
// around every part, and keeps a piece only when it has exactly one equals sign. The format has no
// quoting and no escapes, so Set refuses a value it could not carry back unchanged (see
// CanCarryValue); values that come in from a parsed text are kept verbatim.
//
// Values are text: numbers as typed (1.000000), booleans as True/False, strings with their double
// quotes ("Default Palworld Server"; an empty string is ""). Duplicate keys are kept; lookups use
// the first pair with the key; output order is insertion order.
//
// In the local settings copy AdminPassword and ServerPassword are sealed for this user
// (platform/userdataprotection.h) and written as hexadecimal digits; ToSettingsText always carries
// the plain values. Not thread-safe: the settings form uses one store on the UI thread.
class WorldSettingsStore {
 public:
  static constexpr const char* kSection = "/Script/Pal.PalGameWorldSettings";
  static constexpr const char* kKey = "OptionSettings";

  struct Pair {
    std::string key;
    std::string value;
    bool operator==(const Pair&) const = default;
  };

  // Reads the OptionSettings value of the local settings copy at `file` (any length) and parses it.
  // Returns the result of ParseOptionSettings: false when the file, section or key is missing or
  // the value is shorter than 3 characters, such as "()". Sealed passwords are opened when a value
  // is first read or written, so that the window's start waits neither on the keyring nor on the
  // cipher; one that cannot be opened then (another user's or machine's copy, a damaged file, a
  // key that cannot be read now) is kept sealed, with a warning: see IsUnopenedPassword.
  bool LoadFromProfile(const std::filesystem::path& file);

  // Appends the pairs of an OptionSettings value. False only for a text shorter than 3 characters;
  // the store is then unchanged.
  bool ParseOptionSettings(std::string_view text);

  // Parses the value on the OptionSettings line of a whole settings-file text (the default settings
  // file). False when there is no such line or its value is shorter than 3 characters.
  bool LoadFromSettingsText(std::string_view file_text);

  // The value of the first pair with `key` (compared exactly), or an empty string (also for a
  // password that could not be opened).
  std::string Get(std::string_view key) const;

  // True for a password of the local copy that could not be opened, until Set gives it a value.
  // Such a password is never sent: ToSettingsText leaves its pair out, and the settings form asks
  // for it again. WriteToProfile writes its sealed text back unchanged.
  bool IsUnopenedPassword(std::string_view key) const;

  // Replaces the value of the first pair with `key`, or appends the pair. Refuses (false, store
  // unchanged, a warning without the value) a key or value the settings format cannot carry; the
  // form checks CanCarryValue first and tells the user.
  bool Set(std::string_view key, std::string_view value);

  // Writes all pairs as the OptionSettings value of the local settings copy at `file`, passwords
  // sealed (one that cannot be sealed is written empty, and so asked for again at the next start);
  // the file is replaced atomically. False (logged) when it cannot be written.
  bool WriteToProfile(const std::filesystem::path& file) const;

  // The settings-file text the configuration update sends: the section line, CR LF, and
  // "OptionSettings=(...)" with no line break after it.
  std::string ToSettingsText() const;

  // "(" + the pair texts joined with commas + ")"; "()" for an empty store. Passwords that could
  // not be opened are left out.
  std::string OptionSettingsValue() const;

  const std::vector<Pair>& pairs() const;

  // True when `value` survives writing and reading back unchanged and reads as one value in the
  // game's own file: no comma, no equals sign, no control character, no white space at either end,
  // valid UTF-8, and double quotes only as the enclosing pair of a string ("..."). An empty value
  // is carried.
  static bool CanCarryValue(std::string_view value);
  // The same for a key, which must also be non-empty and hold no double quote.
  static bool CanCarryKey(std::string_view key);
  // AdminPassword and ServerPassword.
  static bool IsPasswordKey(std::string_view key);

 private:
  // `value` with the passwords sealed, as written to the local copy.
  std::string ProfileValue() const;

  // Opens the passwords LoadFromProfile left sealed.
  void OpenSealedPasswords() const;

  // Mutable for the passwords opened on first use.
  mutable std::vector<Pair> pairs_;
  // Indexes into pairs_ of the passwords still sealed, not yet tried.
  mutable std::vector<size_t> sealed_;
  mutable std::vector<std::string> unopened_passwords_;
};

// "NorrPalServerConfig.ini" for the Global edition, "VtPalServerConfig.ini" for China.
std::string LocalSettingsFileName(bool china_edition);
// The same for the edition this program is built as.
std::string LocalSettingsFileName();

// "PalWorldSettings%d.ini": the presets Normal (1), Casual (2) and Hard (3) in the skin package.
std::string PresetFileName(int number);

// The default settings text read when the local copy holds no settings.
inline constexpr const char* kDefaultSettingsFileName = "PalWorldSettings.ini";

// Window start: loads the local settings copy at `local_copy`; when that yields false, lets
// `seed_from_local_server` (when given) fill the store from the local dedicated server's own
// settings; when that adds nothing either, seeds the store from kDefaultSettingsFileName read
// through `read_skin_file` (the skin reader, which falls back to the current directory). A missing
// default leaves the store empty, and the form starts from the schema's defaults.
void LoadInitialWorldSettings(
    WorldSettingsStore* store, const std::filesystem::path& local_copy,
    const std::function<bool(const std::string& name, std::string* bytes)>& read_skin_file,
    const std::function<bool(WorldSettingsStore* store)>& seed_from_local_server = nullptr);
