/*
 * Hands skin-package bytes to the toolkit's resource manager and reads single skin files, falling
 * back to a file relative to the current directory. It also keeps a lazily created singleton that
 * records the working folder. When that folder already exists, the singleton queues a File-thread
 * sweep that deletes files more than kMaxAgeDays old. The singleton is built once under a
 * once_flag, and an at-exit callback deletes it and clears the global pointer.
 */
#include "resourceloader.h"

#include <chrono>
#include <mutex>

#include "base/atexitmanager.h"
#include "base/fileutil.h"
#include "base/logging.h"
#include "publicmodel/threads/vantorthread.h"
#include "ui/resourcemanager.h"

namespace {
constexpr int kMaxAgeDays = 30;
ResourceLoader* g_instance = nullptr;
}  // namespace

bool LoadSkinPackageFromMemory(const void* data, size_t size) {
  if (!data || size == 0)
    return false;
  bool ok = ui::CResourceManager::GetInstance().SetResourceZip(data, size);
  if (!ok)
    LOG(ERROR) << "the skin package is no readable ZIP archive";
  return ok;
}

std::string ReadSkinFile(std::string_view name) {
  std::string bytes;
  auto& resources = ui::CResourceManager::GetInstance();
  if (resources.HasPackage() && resources.ReadFile(name, &bytes) && !bytes.empty())
    return bytes;
  // The current directory: a local copy may stand in for a file the package does not hold.
  std::string relative(name);
  // Backslashes become forward slashes, so a name written with either separator opens as a
  // relative path here.
  for (auto& c : relative)
    if (c == '\\')
      c = '/';
  if (relative.empty() || !base::ReadFileToString(relative, &bytes))
    return {};
  return bytes;
}

ResourceLoader* ResourceLoader::GetInstance() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_instance = new ResourceLoader;
    base::AtExitManager::RegisterCallback([] {
      delete g_instance;
      g_instance = nullptr;
    });
  });
  return g_instance;
}

void ResourceLoader::InitWithPath(const std::filesystem::path& path) {
  working_folder_ = path;
  std::error_code ec;
  // symlink_status counts a dangling link as existing, so it is never handed to
  // create_directories; the error_code overloads keep failures from throwing.
  if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
    VantorThread::PostTask(
        VantorThread::FILE, FROM_HERE_WITH_NAME("ResourceLoader::InitWithPath"),
        [path] { RemoveOldFiles(path, std::filesystem::file_time_type::clock::now()); });
    return;
  }
  std::filesystem::create_directories(path, ec);
  if (ec)
    LOG(WARNING) << "ResourceLoader: cannot create " << path.string() << ": " << ec.message();
}

void ResourceLoader::RemoveOldFiles(const std::filesystem::path& folder,
                                    std::filesystem::file_time_type now) {
  base::WalkFolder(folder, true, base::WalkMode::kFiles,
                   [now](const std::filesystem::directory_entry& entry) {
                     auto written = base::GetLastWriteTime(entry.path());
                     // A file whose write time cannot be read is left alone; the callback returns
                     // true for every entry, skipped or not.
                     if (!written)
                       return true;
                     // Whole days, rounded down: 30 days 23 hours gives 30 and the file stays; 31
                     // days gives 31 and it is deleted; a future write time gives a negative count
                     // and stays.
                     auto days = std::chrono::floor<std::chrono::days>(now - *written).count();
                     if (days > kMaxAgeDays) {
                       LOG(INFO) << "ResourceLoader: file " << entry.path().string()
                                 << " over 30 days, will delete.";
                       std::error_code ec;
                       std::filesystem::remove(entry.path(), ec);
                     }
                     return true;
                   });
}
