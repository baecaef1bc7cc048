/*
 * Finds the shared HTTPS transfer module on disk, opens it and hands back its table of functions,
 * once per process. DefaultCurlModulePath picks the file, LoadCurlModule opens it with dlopen,
 * looks up its one exported entry function and checks the table's interface version, and
 * FindCurlTransferBackend runs both inside a function-local static. Every caller then gets the
 * same pointer, which is null when loading failed.
 */
#include "http/curlmoduleloader.h"

#include <dlfcn.h>

#include "base/logging.h"

// When /proc/self/exe cannot be read, `folder` is empty and both candidates become paths relative
// to the current directory.
std::filesystem::path DefaultCurlModulePath() {
  std::error_code error;
  std::filesystem::path folder =
      std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
  std::filesystem::path beside = folder / QUILLOR_CURL_MODULE_FILE_NAME;
  std::filesystem::path installed =
      (folder / QUILLOR_CURL_MODULE_INSTALL_FOLDER / QUILLOR_CURL_MODULE_FILE_NAME)
          .lexically_normal();
  // The file beside the executable wins unless it is missing and the installed one exists; when
  // neither exists, the error later names the beside path.
  return !std::filesystem::exists(beside, error) && std::filesystem::exists(installed, error)
             ? installed
             : beside;
}

const CurlTransferBackend* LoadCurlModule(const std::filesystem::path& path, std::string* error) {
  // Local binding: the module's copies of libcurl and OpenSSL symbols stay its own.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* reason = dlerror();
    *error = reason ? reason : "cannot load " + path.string();
    return nullptr;
  }
  using Entry = const CurlTransferBackend* (*)();
  auto entry = reinterpret_cast<Entry>(dlsym(module, kCurlTransferBackendSymbol));
  // A module without the symbol yields a null entry and so is refused the same way as a wrong
  // version.
  const CurlTransferBackend* backend = entry ? entry() : nullptr;
  if (!backend || backend->interface_version != kCurlTransferInterfaceVersion) {
    *error = path.string() + " is not this build's HTTPS transfer module";
    // A refused module is closed at once; only an accepted one stays open.
    dlclose(module);
    return nullptr;
  }
  return backend;
}

const CurlTransferBackend* FindCurlTransferBackend() {
  // Loaded once, by whichever thread transfers first; a failure is not tried again.
  static const CurlTransferBackend* backend = [] {
    std::filesystem::path path = DefaultCurlModulePath();
    std::string error;
    const CurlTransferBackend* loaded = LoadCurlModule(path, &error);
    if (!loaded)
      LOG(ERROR) << "no HTTPS transfers: the module " << path.string()
                 << " cannot be loaded: " << error;
    return loaded;
  }();
  return backend;
}
