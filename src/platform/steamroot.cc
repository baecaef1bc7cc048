#include "platform/steamroot.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform {
namespace {

// The places tried, in order, below `home`.
std::vector<std::filesystem::path> SteamRootCandidates(const std::filesystem::path& home) {
  return {
      home / ".steam" / "root",
      home / ".steam" / "steam",
      home / ".local" / "share" / "Steam",
      home / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam",
      home / ".var" / "app" / "com.valvesoftware.Steam" / "data" / "Steam",
      home / "snap" / "steam" / "common" / ".local" / "share" / "Steam",
  };
}

// The user's home: $HOME when it is an absolute path, else the password database's entry.
std::filesystem::path HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/')
    return home;
  const passwd* entry = ::getpwuid(::geteuid());
  return entry && entry->pw_dir ? entry->pw_dir : std::filesystem::path();
}

}  // namespace

bool FindSteamRoot(std::filesystem::path* root) {
  std::filesystem::path home = HomeFolder();
  if (home.empty())
    return false;
  for (const std::filesystem::path& candidate : SteamRootCandidates(home)) {
    std::error_code ec;
    if (std::filesystem::is_directory(candidate, ec)) {
      *root = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace platform
