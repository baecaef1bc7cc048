#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "base/platformfile.h"
#include "tool_edit_pal_server/fileinfo.h"

// A folder held open while the save packing lists it and walks down from it. Below the folder it
// was opened at, nothing is reached through a link (on Windows: a symbolic link, a junction or any
// other reparse point): a link inside a save must not pull files from elsewhere into the upload.
// Names are the bytes the system lists on Linux and UTF-8 on Windows (a name Windows holds that
// is not valid UTF-16 comes out as invalid UTF-8, which the packing leaves out).
// One thread at a time.
class OpenFolder {
 public:
  enum class OpenResult {
    kOpened,
    kGone,    // nothing has that name (any more)
    kFailed,  // it is there but cannot be opened: no access, a link, no folder, no handles left
  };
  struct Entry {
    std::string name;
    FileInfo::Type type = FileInfo::Type::kOther;
    // False when the entry could not be looked at (type and size are then unknown).
    bool looked_at = false;
    uint64_t size = 0;
  };

  // Opens the folder at `path`; a link there is followed (it is the folder the user chose).
  static OpenResult Open(const std::filesystem::path& path, std::unique_ptr<OpenFolder>* folder,
                         std::error_code* error = nullptr);
  ~OpenFolder();
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  // The subfolder `name`, not through a link.
  OpenResult OpenSubfolder(const std::string& name, std::unique_ptr<OpenFolder>* folder) const;
  // The file `name` for reading (as OpenFileForReading); the caller closes it.
  OpenResult OpenFile(const std::string& name, base::PlatformFile* file) const;

  // Every entry but "." and "..", in the order the system lists them. Entries removed while the
  // folder is listed are skipped. False when the folder cannot be listed.
  bool List(std::vector<Entry>* entries) const;

  // Whether the folder was removed (on Windows also: moved away from its path) since it was
  // opened.
  bool WasRemoved() const;

 private:
  struct State;
  explicit OpenFolder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};
