/*
 * Finds the Steam libraries and the game folders inside them. ReadSteamPath asks
 * platform::FindSteamRoot for the root. GetSteamLibraries lists that root, then the paths that
 * ParseLibraryFolders takes from steamapps/libraryfolders.vdf and LibraryPathFromVdf turns into
 * local paths. FindGameFolders then looks for steamapps/common/<name> in each library. Duplicates
 * are dropped by file identity through IsSameFile rather than by text, and each call reads the
 * file system again.
 */
#include "gamepath.h"

#include <optional>

#include "base/fileutil.h"
#include "base/logging.h"
#include "base/utfconvert.h"
#include "platform/fileidentity.h"
#include "platform/steamroot.h"

namespace {

// libraryfolders.vdf is a few hundred bytes; anything past this is not Steam's file.
constexpr size_t kMaxVdfSize = 16 * 1024 * 1024;

// The quoted tokens of a line: text between a double quote and the next one; no escapes.
std::vector<std::string_view> QuotedTokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  size_t pos = 0;
  for (;;) {
    size_t open = line.find('"', pos);
    if (open == std::string_view::npos)
      break;
    size_t close = line.find('"', open + 1);
    if (close == std::string_view::npos)
      break;
    // Tokens are views into `line`, so they last only as long as the text behind it. A quote with
    // no partner ends the scan: `"path" "D:` yields just `path`.
    tokens.push_back(line.substr(open + 1, close - open - 1));
    pos = close + 1;
  }
  return tokens;
}

bool Exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

bool IsSeparator(std::filesystem::path::value_type c) {
  return c == '/' || c == std::filesystem::path::preferred_separator;
}

// The library folder joined with a relative part: trailing separators of the library dropped (the
// root keeps its own), then one separator (none after a bare drive such as "C:").
std::filesystem::path Join(const std::filesystem::path& folder, const std::filesystem::path& part) {
  std::filesystem::path::string_type text = folder.native();
  // Only a doubled trailing separator is shortened, and only down to one. "/mnt/lib///" becomes
  // "/mnt/lib/", and operator/ then adds no separator of its own.
  while (text.size() > 1 && IsSeparator(text.back()) && IsSeparator(text[text.size() - 2]))
    text.pop_back();
  if (text.empty())
    text.push_back(std::filesystem::path::preferred_separator);
  return std::filesystem::path(text) / part;
}

}  // namespace

std::vector<std::string> ParseLibraryFolders(std::string_view vdf_text) {
  std::vector<std::string> candidates;
  // The running number is matched as a single character ("1", then "2"). If a number is missing,
  // later numbered keys stop matching.
  int expected = '1';
  size_t pos = 0;
  while (pos < vdf_text.size()) {
    size_t lf = vdf_text.find('\n', pos);
    std::string_view line = vdf_text.substr(pos, lf == std::string_view::npos ? lf : lf - pos);
    pos = lf == std::string_view::npos ? vdf_text.size() : lf + 1;

    std::vector<std::string_view> tokens = QuotedTokens(line);
    if (tokens.size() != 2)
      continue;
    // Old layout: `"1" "D:\\Lib"` matches while expected is '1', adds D:\\Lib and moves expected
    // to '2'. The newer layout gives the path under a `"path"` key, which the next check catches;
    // its bare number line has one token and was skipped.
    if (tokens[0].size() == 1 && static_cast<unsigned char>(tokens[0][0]) == expected) {
      ++expected;
      candidates.emplace_back(tokens[1]);
    }
    if (tokens[0] == "path")
      candidates.emplace_back(tokens[1]);
  }
  return candidates;
}

std::filesystem::path ReadSteamPath() {
  std::filesystem::path root;
  return ReadSteamPathValue(&root) ? root : std::filesystem::path();
}

bool ReadSteamPathValue(std::filesystem::path* path) { return platform::FindSteamRoot(path); }

bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  platform::FileIdentity identity_a, identity_b;
  platform::FileIdentityError error;
  if (!platform::GetFileIdentity(a, &identity_a, &error)) {
    LOG(WARNING) << error.call << " failed " << base::PathToUTF8(a) << ": " << error.code.message();
    // Treating a failure as a match makes callers count the candidate as already listed and leave
    // it out.
    return true;
  }
  if (!platform::GetFileIdentity(b, &identity_b, &error)) {
    LOG(WARNING) << error.call << " failed " << base::PathToUTF8(b) << ": " << error.code.message();
    return true;
  }
  return identity_a == identity_b;
}

std::vector<std::filesystem::path> GetSteamLibraries() {
  std::vector<std::filesystem::path> libraries;
  std::filesystem::path root = ReadSteamPath();
  if (root.empty())
    return libraries;
  if (Exists(root))
    libraries.push_back(root);

  std::optional<std::filesystem::path> vdf =
      platform::ResolveIgnoringCase(root, {"steamapps", "libraryfolders.vdf"});
  std::string content;
  // A missing, unreadable or empty file, or one that ReadFileToString refuses under kMaxVdfSize,
  // leaves the root as the only library.
  if (!vdf || !base::ReadFileToString(*vdf, &content, kMaxVdfSize) || content.empty())
    return libraries;

  for (const std::string& text : ParseLibraryFolders(content)) {
    std::filesystem::path candidate = LibraryPathFromVdf(text);
    if (candidate.empty() || !Exists(candidate))
      continue;
    bool known = false;
    for (const std::filesystem::path& library : libraries) {
      // The root is already in `libraries`, so a vdf entry that names the root again is dropped
      // even when it is spelled differently.
      if (IsSameFile(candidate, library)) {
        known = true;
        break;
      }
    }
    if (!known)
      libraries.push_back(candidate);
  }
  return libraries;
}

size_t FindGameFolders(std::string_view name, GameFolderMap* folders) {
  std::vector<std::filesystem::path> libraries = GetSteamLibraries();
  if (libraries.empty())
    return 0;
  for (const std::filesystem::path& library : libraries) {
    std::optional<std::filesystem::path> found =
        platform::ResolveIgnoringCase(library, {"steamapps", "common", name});
    if (!found || !platform::IsNonEmptyFolder(*found))
      continue;
    // Spelled as the library is in the list, with the names as they are on disk.
    std::filesystem::path common = found->parent_path();
    // Example: library "/mnt/Lib//" and found "/mnt/Lib/SteamApps/common/PalServer" give
    // "/mnt/Lib/SteamApps/common/PalServer". Join trims the doubled separator, and the last three
    // names are taken as they are on disk.
    std::filesystem::path candidate =
        Join(library, common.parent_path().filename() / common.filename() / found->filename());
    bool known = false;
    // This checks every entry already in the map, including those added under other names by
    // earlier calls. A folder therefore keeps the name it was first found under.
    for (const auto& [path, game] : *folders) {
      if (IsSameFile(path, candidate)) {
        known = true;
        break;
      }
    }
    if (!known)
      folders->emplace(candidate, std::string(name));
  }
  return folders->size();
}
