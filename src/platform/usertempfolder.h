#pragma once

#include <filesystem>

// The user's private temporary folder: "quillor-<uid>" under $TMPDIR (or /tmp when $TMPDIR is not
// set to an absolute path). Files the program keeps between runs in "the temporary folder" (the
// local settings copy, the last save archive) live there, out of reach of other users.
//
// On Windows it is the folder GetTempPathW names, which lies in the user's profile already.

namespace platform {

// Where the folder is, without creating or checking it.
std::filesystem::path UserTempFolderPath();

// The folder, created with mode 0700 when missing. An existing one is used only when it is a real
// folder (not a symbolic link) owned by this user; its mode is then narrowed to 0700 if needed.
// False when no such folder can be had. On Windows: created when missing, used when a folder.
bool GetUserTempFolder(std::filesystem::path* folder);

}  // namespace platform
