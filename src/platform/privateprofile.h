#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// One value of an INI file, read and written with the semantics of the classic private-profile
// calls: a missing file, section or key reads as an empty value; writing creates the file and the
// section when they are missing and leaves every other byte of the file as it was.
//
// Section and key names are compared without regard to ASCII case. A value is read whole, whatever
// its length, with the blanks and tabs around it removed and without the quotes of a value enclosed
// in a pair of matching single or double quotes. Files are UTF-8 (a leading byte-order mark
// is accepted); lines end in LF or CR LF, and a write keeps the line ends the file already uses.
//
// These calls hold no state and take no lock; callers serialise writes to one file.

namespace platform {

// The value of `key` in the first section named `section` of `file`, or an empty string when the
// file cannot be read or the section or the key is missing.
std::string GetProfileString(std::string_view section, std::string_view key,
                             const std::filesystem::path& file);

// Sets `key` in `section` of `file` to `value`. The file is replaced atomically (a new file beside
// it, flushed to disk, then renamed over it), so a crash or a full disk leaves either the old or
// the new content, never a torn file. A new file is readable by its owner only; an existing file
// keeps its mode. False when the existing file cannot be read, the new one cannot be written, or a
// name or the value holds a line break, a NUL, or (names only) characters that would change the
// file's structure ("=" in a key, "]" in a section name, blanks around either, or an empty name).
bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        const std::filesystem::path& file);

// The same two operations on a file's content in memory. A value reads back as written unless it
// has blanks at either end or is enclosed in matching quotes (both are taken off when read).
std::string FindProfileValue(std::string_view content, std::string_view section,
                             std::string_view key);
// The content with the value set; `section`, `key` and `value` must pass the checks above.
std::string SetProfileValue(std::string_view content, std::string_view section,
                            std::string_view key, std::string_view value);
// True when `section`, `key` and `value` can be written without changing the file's structure.
bool IsWritableProfileEntry(std::string_view section, std::string_view key, std::string_view value);

}  // namespace platform
