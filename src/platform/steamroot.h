#pragma once

#include <filesystem>

// Where the user's Steam installation keeps its root folder.

namespace platform {

// Linux: the first of ~/.steam/root, ~/.steam/steam, ~/.local/share/Steam, the Flatpak and the
// Snap installs that is a folder (links followed), as spelled in that list; false when there is
// none.
// Windows: the string value "SteamPath" of HKEY_CURRENT_USER\Software\Valve\Steam, exactly as
// stored; true as soon as that key opens, `root` then being the value, or empty when the value is
// missing, too long or of another type.
bool FindSteamRoot(std::filesystem::path* root);

}  // namespace platform
