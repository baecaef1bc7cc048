/*
 * Finds the settings files of local dedicated servers and turns the game's OptionSettings value
 * into key/value pairs for the settings store. The value loses its outer parentheses, is split at
 * top-level commas, and each piece is split once at its first top-level equals sign. A splitter
 * that skips quoted text and nested parentheses does both splits. Pairs whose key the caller
 * rejects, or whose value the store cannot carry, are dropped. SeedFromLocalServer stops at the
 * first file that sets any value.
 */
#include "tool_edit_pal_server/localserversettings.h"

#include <optional>
#include <string>

#include "base/fileutil.h"
#include "base/logging.h"
#include "base/utfconvert.h"
#include "gamepath.h"
#include "platform/fileidentity.h"
#include "platform/privateprofile.h"

namespace {

// The game's settings file is a few kilobytes; anything far larger is not one.
constexpr size_t kMaxSettingsFileSize = 1 << 20;

// Only space, tab, CR and LF count as blanks. Other characters at either end are kept.
std::string_view TrimBlanks(std::string_view text) {
  auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && is_blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back()))
    text.remove_suffix(1);
  return text;
}

// Splits `text` at every `separator` outside double quotes and parentheses, at most `max_parts`
// parts (the last one takes the rest). Inside quotes a backslash keeps the next character, as the
// game escapes quotes within strings.
std::vector<std::string_view> SplitOutsideQuotes(std::string_view text, char separator,
                                                 size_t max_parts = SIZE_MAX) {
  std::vector<std::string_view> parts;
  bool in_quotes = false;
  // The parenthesis nesting depth. A stray closing parenthesis never drives it below zero.
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_quotes) {
      // This increment and the loop's own together skip the escaped character, so \" does not end
      // the string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_quotes = false;
    } else if (c == '"') {
      in_quotes = true;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth > 0)
        --depth;
    } else if (c == separator && depth == 0 && parts.size() + 1 < max_parts) {
      // Only the first max_parts - 1 separators cut. With max_parts 2, A=B=C gives A and B=C.
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // The rest is always pushed, so an empty text gives one empty part and the result is never
  // empty.
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

std::vector<std::filesystem::path> FindLocalServerSettingsFiles() {
  std::vector<std::filesystem::path> files;
  GameFolderMap installs;
  FindGameFolders("PalServer", &installs);
  for (const auto& [install, name] : installs) {
    // Each install is probed for both platform folders, and both files are kept when both exist.
    for (std::string_view platform_folder : {"LinuxServer", "WindowsServer"}) {
      std::optional<std::filesystem::path> file = platform::ResolveIgnoringCase(
          install, {"Pal", "Saved", "Config", platform_folder, "PalWorldSettings.ini"});
      std::error_code ec;
      // This is the error_code overload, so a path that cannot be examined counts as absent
      // instead of throwing.
      if (file && std::filesystem::is_regular_file(*file, ec))
        files.push_back(*file);
    }
  }
  return files;
}

std::vector<WorldSettingsStore::Pair> ReadGameWorldSettings(std::string_view file_text,
                                                            const KnownSettingsKey& is_known_key,
                                                            std::string_view source) {
  std::vector<WorldSettingsStore::Pair> pairs;
  std::string value =
      platform::FindProfileValue(file_text, WorldSettingsStore::kSection, WorldSettingsStore::kKey);
  std::string_view list = TrimBlanks(value);
  // Fewer than two characters cannot hold both parentheses. An empty value only returns nothing,
  // and only a non-empty malformed value warns.
  if (list.size() < 2 || list.front() != '(' || list.back() != ')') {
    if (!list.empty())
      LOG(WARNING) << "the world settings of " << source << " are not a parenthesised list";
    return pairs;
  }
  // Example: (A=1,B="x, y",C=(P,Q)) becomes A=1,B="x, y",C=(P,Q), which splits into A=1, B="x, y"
  // and C=(P,Q).
  list = list.substr(1, list.size() - 2);
  for (std::string_view piece : SplitOutsideQuotes(list, ',')) {
    std::vector<std::string_view> parts = SplitOutsideQuotes(piece, '=', 2);
    // A piece with no top-level equals sign is skipped. This includes the empty piece a trailing
    // comma leaves.
    if (parts.size() != 2)
      continue;
    std::string_view key = TrimBlanks(parts[0]);
    std::string_view setting = TrimBlanks(parts[1]);
    // An empty predicate accepts no key.
    if (!is_known_key || !is_known_key(key))
      continue;
    // The value is checked and kept with its quotes and parentheses as written in the file.
    if (!WorldSettingsStore::CanCarryValue(setting)) {
      LOG(WARNING) << "left out " << key << " of " << source
                   << ": the settings format cannot carry its value exactly";
      continue;
    }
    // Pairs are copied out, because the views point into `value`, which ends with this call.
    pairs.push_back({std::string(key), std::string(setting)});
  }
  return pairs;
}

bool SeedFromLocalServer(WorldSettingsStore* store, const KnownSettingsKey& is_known_key) {
  for (const std::filesystem::path& file : FindLocalServerSettingsFiles()) {
    std::string text;
    // A file that cannot be read is logged and the next candidate is tried.
    if (!base::ReadFileToString(file, &text, kMaxSettingsFileSize)) {
      LOG(WARNING) << "cannot read the local server's settings " << base::PathToUTF8(file);
      continue;
    }
    size_t set = 0;
    for (const WorldSettingsStore::Pair& pair :
         ReadGameWorldSettings(text, is_known_key, base::PathToUTF8(file))) {
      // Only pairs the store accepted are counted. A file whose every pair is refused falls
      // through to the next file.
      set += store->Set(pair.key, pair.value) ? 1 : 0;
    }
    if (set > 0) {
      LOG(INFO) << "the world settings start from the local server's " << base::PathToUTF8(file)
                << " (" << set << " values)";
      return true;
    }
  }
  return false;
}
