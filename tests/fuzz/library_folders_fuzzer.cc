// libraryfolders.vdf is outside input: any text must parse without a crash into paths taken from
// its quoted tokens.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gamepath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const std::string& candidate : ParseLibraryFolders(input)) {
    if (candidate.find('"') != std::string::npos || candidate.find('\n') != std::string::npos ||
        input.find(candidate) == std::string_view::npos) {
      std::abort();
    }
    if (LibraryPathFromVdf(candidate).native().find('\\') != std::string::npos)
      std::abort();
  }
  return 0;
}
