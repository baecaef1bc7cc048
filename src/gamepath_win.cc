#include "gamepath.h"

#include "base/utfconvert.h"

std::filesystem::path LibraryPathFromVdf(std::string_view text) {
  // Steam writes each backslash doubled; one written alone stays as it is.
  std::string path;
  path.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    path.push_back(text[i]);
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\')
      ++i;
  }
  return base::UTF8ToPath(path);
}
