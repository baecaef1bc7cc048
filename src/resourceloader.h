#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

// The skin package and the program's working folder.
//
// The skin package is a ZIP archive linked into the executable (target quillor_skin). It holds
// the layouts, fonts, pictures, language tables, the settings schema and the preset files; the
// toolkit reads every resource from it. Files are named by their path inside the package, with
// either separator and without regard to case. UI thread, except where said otherwise.

// Hands the package linked into the executable to the toolkit. A missing or empty package hands
// nothing over; building a layout then fails.
void LoadSkinPackage();
// Hands a package in memory to the toolkit (the bytes must outlive its use). False when the bytes
// are empty or no ZIP archive.
bool LoadSkinPackageFromMemory(const void* data, size_t size);

// The bytes of a skin file: from the package when it has the file with a non-zero size,
// otherwise from the file of that name relative to the current directory; empty when neither.
std::string ReadSkinFile(std::string_view name);

// Keeps the working folder: remembers it and, once per start, removes files older than 30 days
// from it on the File thread.
class ResourceLoader {
 public:
  // Created on first use; destroyed by the process's at-exit registry.
  static ResourceLoader* GetInstance();

  // Stores the folder. When something exists there, posts the clean-up to the File thread;
  // otherwise creates the folder (with its parents) and posts nothing.
  void InitWithPath(const std::filesystem::path& path);
  std::filesystem::path GetWorkingFolder() const { return working_folder_; }

  // The clean-up: every file below `folder` (recursively; folders stay) whose age at `now` in
  // whole days exceeds 30 is logged and deleted. Files that cannot be deleted stay. Any thread.
  static void RemoveOldFiles(const std::filesystem::path& folder,
                             std::filesystem::file_time_type now);

 private:
  ResourceLoader() = default;
  std::filesystem::path working_folder_;
};
