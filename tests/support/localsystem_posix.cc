/*
 * POSIX side of the local-system helpers: each scoped class holds a ScopedEnvironmentVariable in
 * its Saved struct, so the defaulted destructor puts HOME or TMPDIR back.
 */
#include "support/localsystem.h"

#include <unistd.h>

#include "support/scopedenvironment.h"

namespace test_support {

struct ScopedSteamRoot::Saved {
  ScopedEnvironmentVariable home;
};

// Makes folder/home so the new HOME exists; the Steam root under it stays absent until Install.
ScopedSteamRoot::ScopedSteamRoot(const std::filesystem::path& folder)
    : root_(folder / "home/.local/share/Steam"),
      saved_(new Saved{{"HOME", (folder / "home").string()}}) {
  std::filesystem::create_directories(folder / "home");
}

ScopedSteamRoot::~ScopedSteamRoot() = default;

void ScopedSteamRoot::Install() { std::filesystem::create_directories(root_); }

void ScopedSteamRoot::Uninstall() { std::filesystem::remove_all(root_); }

struct ScopedUserTempFolder::Saved {
  ScopedEnvironmentVariable tmpdir;
};

// With euid 1000 the program folder is folder/quillor-1000, which is not created here.
ScopedUserTempFolder::ScopedUserTempFolder(const std::filesystem::path& folder)
    : program_folder_(folder / ("quillor-" + std::to_string(::geteuid()))),
      saved_(new Saved{{"TMPDIR", folder.string()}}) {}

ScopedUserTempFolder::~ScopedUserTempFolder() = default;

bool CanMakeLinks() { return true; }

bool FilesHaveModes() { return true; }

bool FileNamesIgnoreCase() { return false; }

}  // namespace test_support
