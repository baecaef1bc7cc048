#pragma once

#include <filesystem>
#include <vector>

// Where a Steam installation keeps its root folder on Linux.

namespace platform {

// The places tried, in order, below `home`: ~/.steam/root, ~/.steam/steam, ~/.local/share/Steam,
// then the Flatpak and the Snap installs.
std::vector<std::filesystem::path> SteamRootCandidates(const std::filesystem::path& home);

// The user's home: $HOME when it is an absolute path, else the password database's entry.
std::filesystem::path HomeFolder();

// The first candidate below HomeFolder() that is a folder (links followed), as spelled in the list.
// False when there is none.
bool FindSteamRoot(std::filesystem::path* root);

}  // namespace platform
