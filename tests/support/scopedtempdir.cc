/*
 * Makes the test folder through base::CreateUniqueFolder with the quillor-test- prefix, falling
 * back to /tmp; the destructor removes it recursively and ignores errors.
 */
#include "support/scopedtempdir.h"

#include "base/fileutil.h"

namespace test_support {

ScopedTempDir::ScopedTempDir() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec)  // a TMPDIR that names no folder
    base = "/tmp";
  base::CreateUniqueFolder(base, "quillor-test-", &path_);
}

ScopedTempDir::~ScopedTempDir() {
  if (path_.empty())
    return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace test_support
