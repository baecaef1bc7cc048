/*
 * Turns a vdf path into a POSIX one: each run of backslashes becomes one slash, and other bytes
 * are copied.
 */
#include "gamepath.h"

std::filesystem::path LibraryPathFromVdf(std::string_view text) {
  std::string path;
  path.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      path.push_back(text[i]);
    } else if (i == 0 || text[i - 1] != '\\') {
      path.push_back('/');
    }
  }
  return path;
}
