#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Where the world saves of a locally installed dedicated server are.
//
// A world save folder holds at least one entry, one of them named "Players" (a file or a folder,
// matched without regard to case). The world saves of an install are the world save folders
// directly below its save root, PalServer/Pal/Saved/SaveGames/0 (every name matched without regard
// to case). These calls read the file system only and keep nothing; the upload flow calls them on
// the UI thread.

// The world save folders of every dedicated-server install found through the Steam libraries,
// install by install in the order of their paths, and in name order within an install. Empty when
// there is no Steam, no install or no save.
std::vector<std::filesystem::path> FindSaveFolders();

// Where the folder picker opens: the first install's save root that exists, else the first install
// folder, else the Steam root, else an empty path, with the system's own separators. The first
// doubled separator of the result is reduced to one.
std::filesystem::path FindPickerStartFolder();

// What the user is shown as an example of a world save folder: the save root in the default Steam
// library of this system, in its own spelling, with "*****" for the world's generated name.
std::string SampleSaveFolderText();

// True when `folder` is a world save folder (a folder that does not exist holds no entry).
bool IsWorldSaveFolder(const std::filesystem::path& folder);

// Reduces the first doubled separator in `path` ("//"; on Windows "\\\\") to one (only the first,
// and not the two that begin a Windows network path).
std::filesystem::path ReduceFirstDoubledSeparator(const std::filesystem::path& path);
