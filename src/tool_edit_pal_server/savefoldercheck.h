#pragma once

#include <filesystem>
#include <string>

// Whether a world save folder holds what the game needs to load it on the rented server, checked
// before anything is packed or sent.
//
// A world needs its Level.sav and at least one player save (a .sav file in Players) that start the
// way the game's save files start: two 32-bit little-endian lengths, then the marker "PlZ" (zlib)
// or "PlM" (Oodle) and a type byte; a header of its own kind ("CNK") may come first and wrap them.
// Names are matched without regard to case, as the game's own folders are written on Windows.
// Links are not followed (the archive would leave them out) and names that are not UTF-8 do not
// count (the archive leaves them out too).
//
// Reads the file system only and keeps nothing; any thread. The window and the command line both
// call it, each with its own way of telling the user.
struct WorldFolderCheck {
  enum class Problem {
    kNone,
    kNoLevelSave,        // no Level.sav
    kLevelSaveDamaged,   // Level.sav does not start like a save file
    kNoPlayerSave,       // no Players folder, or no .sav file in it
    kPlayerSaveDamaged,  // .sav files in Players, none starting like a save file
  };

  Problem problem = Problem::kNone;
  // The file the problem names, relative to the folder ("Level.sav", "Players/0123.sav");
  // empty unless a file is damaged. For damaged player saves, the first in name order.
  std::filesystem::path damaged_file;
  // The folder holds WorldOption.sav, whose world settings take the place of the server's own.
  bool has_world_option = false;

  bool ok() const { return problem == Problem::kNone; }
  // The problem in a sentence (English), naming the file: for logs and the command line.
  std::string Describe() const;
};

WorldFolderCheck CheckWorldFolder(const std::filesystem::path& folder);

// True when `header` (a file's first bytes) starts the way the game's save files do.
bool IsSaveFileHeader(std::string_view header);
