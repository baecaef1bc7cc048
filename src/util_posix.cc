/*
 * POSIX versions of the desktop helpers. Folders come from the environment, the password database
 * and /proc, and two of them are cached in function statics. Addresses open through GIO, with
 * xdg-open as the fallback.
 */
#include "util.h"

#include <gio/gio.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "base/logging.h"

namespace {

// Any value above kOpenUrlSuccessThreshold (32) reads as success to callers.
constexpr int kOpenUrlOk = 42;
constexpr int kOpenUrlNotFound = 2;  // no handler and no xdg-open to start

std::filesystem::path HomeFolder() {
  const char* home = std::getenv("HOME");
  // Only an absolute HOME counts; an empty or relative one falls back to the real user's password
  // entry.
  if (home && *home == '/')
    return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
    return entry->pw_dir;
  return {};
}

}  // namespace

std::filesystem::path GetExeFolder() {
  static std::filesystem::path cache;
  // An empty cache means not found yet, so a failed read_symlink is retried on the next call.
  if (!cache.empty())
    return cache;
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error)
    cache = exe.parent_path();
  return cache;
}

std::filesystem::path GetLocalLowFolder() {
  static std::filesystem::path cache;
  if (!cache.empty())
    return cache;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  std::filesystem::path folder;
  // A relative XDG_DATA_HOME is ignored; "/tmp" is the last resort when no home is known.
  if (data_home && *data_home == '/')
    folder = data_home;
  else if (auto home = HomeFolder(); !home.empty())
    folder = home / ".local" / "share";
  else
    folder = "/tmp";
  std::error_code error;
  // A creation error is swallowed, and the folder is cached even then.
  if (!std::filesystem::exists(folder, error))
    std::filesystem::create_directories(folder, error);
  cache = folder;
  return cache;
}

std::filesystem::path GetUserCacheFolder() {
  if (const char* cache_home = std::getenv("XDG_CACHE_HOME"); cache_home && *cache_home == '/')
    return std::filesystem::path(cache_home) / "quillor";
  if (auto home = HomeFolder(); !home.empty())
    return home / ".cache" / "quillor";
  return {};
}

int OpenUrl(const std::string& url) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error))
    return kOpenUrlOk;
  // GLib requires a null GError before reuse, so it is cleared before the spawn call.
  g_clear_error(&error);

  // The address travels as one argument of its own; no shell ever sees it.
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(url.c_str()), nullptr};
  auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                        G_SPAWN_STDERR_TO_DEV_NULL);
  // Success only means xdg-open started; whether it opened the address is not known here.
  if (g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, nullptr, &error))
    return kOpenUrlOk;
  g_clear_error(&error);

  LOG(WARNING) << "ShellExeHelper url failed " << kOpenUrlNotFound;
  return kOpenUrlNotFound;
}
