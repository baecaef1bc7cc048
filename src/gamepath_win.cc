#include "gamepath.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shlwapi.h>

#include <string>

#include "base/utfconvert.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

std::filesystem::path LibraryPathFromVdf(std::string_view text) { return base::UTF8ToPath(text); }

std::filesystem::path JoinPath(const std::filesystem::path& folder,
                               const std::filesystem::path& part) {
  std::wstring text = folder.native();
  // A root keeps its separator: "\\", "C:\\".
  const size_t root = text.size() >= 2 && text[1] == L':' ? 3 : 1;
  while (text.size() > root && IsSeparator(text.back()))
    text.pop_back();
  const bool bare_drive = text.size() == 2 && text[1] == L':';
  if (!text.empty() && !IsSeparator(text.back()) && !bare_drive)
    text.push_back(L'\\');
  text.append(part.native());
  return text;
}

bool PathExists(const std::filesystem::path& path) { return ::PathFileExistsW(path.c_str()) != 0; }
