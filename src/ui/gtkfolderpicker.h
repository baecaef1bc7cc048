#pragma once

#include <filesystem>
#include <string>

namespace ui {

class GtkWindowHost;

// Asks the user for a folder with the desktop's own folder chooser (through the desktop portal
// where one runs), modal to `owner`'s window and opened at `start` (the chooser's own default
// place when empty or missing). Blocks until the chooser closes; the main loop keeps running
// meanwhile. Returns the chosen folder, or an empty path when the user cancelled or chose
// something that is no local folder. Main thread only.
std::filesystem::path ChooseFolderWithGtk(GtkWindowHost* owner, const std::filesystem::path& start,
                                          const std::string& title);

}  // namespace ui
