/*
 * mkdtemp replaces the six X's in place and creates the folder with mode 0700; on failure path_
 * stays empty, IsValid() is false and the destructor does nothing.
 */
#include "support/scopedtempdir.h"

#include <stdlib.h>

#include <string>
#include <system_error>

namespace test_support {

ScopedTempDir::ScopedTempDir() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec)
    base = "/tmp";
  std::string pattern = (base / "quillor-test-XXXXXX").string();
  if (mkdtemp(pattern.data()))
    path_ = pattern;
}

ScopedTempDir::~ScopedTempDir() {
  if (path_.empty())
    return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace test_support
