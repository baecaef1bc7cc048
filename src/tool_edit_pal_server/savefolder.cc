/*
 * Finds the world saves of installed dedicated servers and picks where the folder picker opens.
 * Both searches start from the installs FindGameFolders reports and turn each into its save root
 * through SaveRoot, a case-insensitive walk down Pal/Saved/SaveGames/0. FindSaveFolders lists the
 * subfolders of each root, sorts them and keeps those IsWorldSaveFolder accepts. The picker falls
 * back from a save root to an install folder, then to what ReadSteamPathValue gives, and then has
 * its separators normalized.
 */
#include "tool_edit_pal_server/savefolder.h"

#include <algorithm>
#include <optional>

#include "gamepath.h"
#include "platform/fileidentity.h"

namespace {

std::optional<std::filesystem::path> SaveRoot(const std::filesystem::path& install) {
  return platform::ResolveIgnoringCase(install, {"Pal", "Saved", "SaveGames", "0"});
}

bool IsFolder(const std::filesystem::path& path) {
  // The error_code overload makes a missing or unreadable path count as not a folder instead of
  // throwing.
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

}  // namespace

bool IsWorldSaveFolder(const std::filesystem::path& folder) {
  return platform::IsNonEmptyFolder(folder) &&
         platform::FindEntryIgnoringCase(folder, "Players").has_value();
}

std::vector<std::filesystem::path> FindSaveFolders() {
  std::vector<std::filesystem::path> saves;
  GameFolderMap installs;
  FindGameFolders("PalServer", &installs);
  for (const auto& [install, name] : installs) {
    std::optional<std::filesystem::path> root = SaveRoot(install);
    if (!root || !IsFolder(*root))
      continue;
    std::vector<std::filesystem::path> worlds;
    std::error_code ec;
    // A listing error ends the loop quietly and keeps the worlds found so far.
    for (std::filesystem::directory_iterator it(*root, ec), end; !ec && it != end;
         it.increment(ec)) {
      if (IsFolder(it->path()))
        worlds.push_back(it->path());
    }
    // Sorted so that worlds come in name order, whatever order the directory lists them in.
    std::sort(worlds.begin(), worlds.end(), PathTextLess());
    for (const std::filesystem::path& world : worlds) {
      if (IsWorldSaveFolder(world))
        saves.push_back(world);
    }
  }
  return saves;
}

std::filesystem::path ReduceFirstDoubledSeparator(const std::filesystem::path& path) {
  using String = std::filesystem::path::string_type;
  String text = path.native();
  const String doubled(2, std::filesystem::path::preferred_separator);
  // A network path's leading pair (Windows) is part of its root name, not a doubled separator.
  size_t at = text.find(doubled, path.root_name().native().size());
  if (at != String::npos)
    text.erase(at, 1);
  return text;
}

std::filesystem::path FindPickerStartFolder() {
  GameFolderMap installs;
  FindGameFolders("PALServer", &installs);
  std::filesystem::path result;
  for (const auto& [install, name] : installs) {
    std::optional<std::filesystem::path> root = SaveRoot(install);
    if (root && IsFolder(*root)) {
      result = *root;
      break;
    }
  }
  // An existing install folder is used only when no install has a save root.
  if (result.empty()) {
    for (const auto& [install, name] : installs) {
      if (IsFolder(install)) {
        result = install;
        break;
      }
    }
  }
  if (result.empty())
    ReadSteamPathValue(&result);
  // Windows: a path spelled with slashes opens the picker with backslashes.
  result.make_preferred();
  return ReduceFirstDoubledSeparator(result);
}
