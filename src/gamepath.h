#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Finds the local Steam installation, its library folders and the install folder of a game, and
// counts every physical folder once, however its path is spelled (doubled or trailing separators,
// links, backslashes from a file written on Windows).
//
// Every call reads the file system anew and keeps nothing. Nothing here writes anything.

// Orders paths by their text, byte by byte.
struct PathTextLess {
  bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const {
    return a.native() < b.native();
  }
};

// Game folder path -> game name.
using GameFolderMap = std::map<std::filesystem::path, std::string, PathTextLess>;

// The Steam root (the first existing of the places in platform/steamroot.h), or an empty path.
std::filesystem::path ReadSteamPath();

// True when a Steam root was found; `path` is then that root.
bool ReadSteamPathValue(std::filesystem::path* path);

// The Steam libraries: the root first (when it exists), then every folder that
// steamapps/libraryfolders.vdf names and that exists and is not already listed (by file identity;
// the root itself is not checked). Empty when there is no Steam.
std::vector<std::filesystem::path> GetSteamLibraries();

// Adds to `folders` the folder steamapps/common/`name` of every library where it exists and holds
// at least one entry, unless it is the same folder as one already in the map (names are matched
// without regard to case, so "PALServer" finds "PalServer"). Returns the number of entries in the
// map; 0, and the map untouched, when there is no library.
size_t FindGameFolders(std::string_view name, GameFolderMap* folders);

// True when `a` and `b` name the same file or folder. When either cannot be examined the answer is
// also true (logged as a warning), so a doubtful candidate is left out rather than counted twice.
bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// The library paths that the text of a libraryfolders.vdf names, in file order, as written in the
// file (before any check): the second token of every line of exactly two quoted tokens whose first
// token is the next running number ("1", "2", ...) or is "path".
std::vector<std::string> ParseLibraryFolders(std::string_view vdf_text);

// A path from the vdf as a local path. Steam writes each backslash doubled. Linux: every run of
// backslashes (from a file written on Windows) becomes one slash. Windows: each doubled backslash
// becomes one (so a network path keeps its two leading ones), and the text is read as UTF-8.
std::filesystem::path LibraryPathFromVdf(std::string_view text);
