#pragma once

#include <filesystem>
#include <string>

namespace ui {

class DesktopWindowHost;

// Asks the user for a folder with the desktop's own folder chooser, titled `title`, modal to
// `owner`'s window (none when null) and opened at `start` (the chooser's own default place when
// empty or missing): GtkFileChooserNative in folder mode (through the desktop portal where one
// runs) on Linux, the common item dialog (IFileOpenDialog with FOS_PICKFOLDERS) on Windows.
// Blocks until the chooser closes; the main loop's tasks and timers keep running meanwhile.
// Returns the chosen folder, or an empty path when the user cancelled or chose something that is
// no folder of the file system. Main thread only.
std::filesystem::path ChooseFolder(DesktopWindowHost* owner, const std::filesystem::path& start,
                                   const std::string& title);

}  // namespace ui
