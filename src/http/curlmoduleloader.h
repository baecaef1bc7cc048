#pragma once

#include <filesystem>
#include <string>

#include "http/curltransfer.h"

// Loads the libcurl part of the transfer layer from its shared module, which sits beside the
// executable in the build and in libexec/quillor/ beside bin/ where the program is installed. The
// panel links this in place of libcurl, so that the libraries of the TLS stacks are loaded on the
// first transfer (on the IO thread) instead of at start-up.

// The module's path: beside the running executable, or else (when only that one exists) in the
// installed place relative to it.
std::filesystem::path DefaultCurlModulePath();

// Opens the module at `path` and returns its table; null, with `error` set, when the module is
// missing, cannot be loaded, or was built for another version of the table. A loaded module stays
// loaded for the life of the process.
const CurlTransferBackend* LoadCurlModule(const std::filesystem::path& path, std::string* error);
