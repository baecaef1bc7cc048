#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tool_edit_pal_server/zipwriter.h"

// Packs a world save folder into the ZIP archive the upload sends.

// The archive's file name; its place is TempFilePath of it.
inline constexpr const char* kSaveArchiveFileName = "PalSavedInfo.zip";

// Packs every file below `folder`, at any depth, into a new ZIP archive at `archive`, replacing any
// file there. Entry names are the paths below the folder with slashes; there are no entries for
// folders. Files are deflated at level 8 (their incompressible stretches as stored blocks inside
// the deflate stream, see ZipWriter), except names ending (from the last dot, any case) in .Z,
// .zip, .zoo, .arc, .lzh, .arj, .gz or .tgz, which are stored. Each entry has the file's
// modification time. The files of a folder come before those of its subfolders, each group in name
// order. Left out, each with a warning that names the path's bytes escaped and listed in
// `left_out` when given: symbolic links and other special files (never followed or packed), files
// and subfolders that cannot be opened or read whole, and files and folders whose names are not
// UTF-8 or hold a control character other than tab, CR and LF.
//
// A file whose size or modification time differs after it was read (it changed meanwhile, and its
// entry could be torn) is packed once more; when it changes again, the packing fails. A save folder
// that cannot be opened, or that (or one of its subfolders) is removed while it is packed, fails
// the packing too: the archive would hold part of the world, or nothing.
//
// The archive is written under a temporary name beside `archive` and renamed into place when
// complete, so an interrupted packing never leaves a partial archive. Returns false when the
// archive cannot be created or written, a file kept changing, a folder went or the save folder
// cannot be listed; an archive with fewer entries than the folder has files (some were left out),
// or none, is still a success.
// Runs on the IO thread; one packing at a time. Memory stays below a few MB for any size of save;
// the archive is the same whatever `options.writer.threads` is.
using PackedFileObserver = std::function<void(const std::string& entry_name)>;
using PackingProgress = std::function<void(uint64_t bytes_read, uint64_t bytes_total)>;
struct ZipSaveOptions {
  ZipWriterOptions writer;
  // Tests: called with each entry's name once the file has been read and before it is checked
  // for changes.
  PackedFileObserver after_read;
  // When set, follows the packing on the calling thread: the bytes of the folder's files read so
  // far and their sum, at the start, as each piece of a file is read, and once more with both
  // equal when the archive is complete.
  PackingProgress progress;
};
// A file or folder below the save folder that the packing left out.
struct LeftOutFile {
  enum class Reason {
    kName,         // its name is not UTF-8 every reader takes
    kSpecialFile,  // a link, a pipe or another file that is neither a regular file nor a folder
    kUnreadable,   // it could not be opened or read whole (a folder: opened or listed)
  };
  // The path below the save folder, the bytes of its names as they are (not always UTF-8: escape
  // it to show it); a folder's ends in "/".
  std::string path;
  Reason reason = Reason::kUnreadable;
};
bool ZipSaveFolder(const std::filesystem::path& folder, const std::filesystem::path& archive,
                   const ZipSaveOptions& options = {},
                   std::vector<LeftOutFile>* left_out = nullptr);

// True when an entry of that name is stored rather than deflated.
bool IsStoredArchiveName(std::string_view name);
