#include "gamepath.h"

#include <string>
#include <system_error>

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

std::filesystem::path JoinPath(const std::filesystem::path& folder,
                               const std::filesystem::path& part) {
  std::string text = folder.native();
  while (text.size() > 1 && text.back() == '/')
    text.pop_back();
  if (text.empty() || text.back() != '/')
    text.push_back('/');
  text.append(part.native());
  return text;
}

bool PathExists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}
