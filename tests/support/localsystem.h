#pragma once

#include <filesystem>
#include <memory>
#include <string>

// What tests of the local Steam install and user folders set up differently per system: where
// the code under test looks for Steam and for the temporary folder, and what the file system can
// do there.

namespace test_support {

// A Steam installation of the test's own. It starts absent (the system has no Steam); Install()
// makes the root folder and points the system at it, Uninstall() takes both away again.
// Linux: found through $HOME, which points at `folder`/home; the root is ~/.local/share/Steam.
// Windows: found through the registry value SteamPath under HKEY_CURRENT_USER\Software\Valve\Steam
// (the test prefix's registry); the root is `folder`\Steam. Whatever it changed is put back on
// destruction (tests that use it share the resource lock "steam_registry").
class ScopedSteamRoot {
 public:
  explicit ScopedSteamRoot(const std::filesystem::path& folder);
  ~ScopedSteamRoot();
  ScopedSteamRoot(const ScopedSteamRoot&) = delete;
  ScopedSteamRoot& operator=(const ScopedSteamRoot&) = delete;

  // The root as the system names it once installed.
  const std::filesystem::path& root() const { return root_; }
  void Install();
  void Uninstall();

 private:
  struct Saved;
  std::filesystem::path root_;
  std::unique_ptr<Saved> saved_;
};

// Points the user's temporary folder at `folder` ($TMPDIR on Linux, TMP and TEMP on Windows),
// and puts the variables back on destruction.
class ScopedUserTempFolder {
 public:
  explicit ScopedUserTempFolder(const std::filesystem::path& folder);
  ~ScopedUserTempFolder();
  ScopedUserTempFolder(const ScopedUserTempFolder&) = delete;
  ScopedUserTempFolder& operator=(const ScopedUserTempFolder&) = delete;

  // Where the program keeps its files under it: its private "quillor-<uid>" below on Linux, the
  // folder itself on Windows.
  const std::filesystem::path& program_folder() const { return program_folder_; }

 private:
  struct Saved;
  std::filesystem::path program_folder_;
  std::unique_ptr<Saved> saved_;
};

// Whether a test can make symbolic links here. Not on Windows: Wine 8 cannot make links or
// junctions, and Windows itself allows them only to some users.
bool CanMakeLinks();

// Whether files have POSIX permission bits (not on Windows, whose files have access lists).
bool FilesHaveModes();

// Whether the file system ignores the case of names (Windows): a name found without regard to
// case is then spelled as asked, not as on disk, and "a" and "A" cannot both exist.
bool FileNamesIgnoreCase();

}  // namespace test_support
