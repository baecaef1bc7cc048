/*
 * Reads and edits one value of INI-style text. SplitLines indexes lines as byte ranges into the
 * content, and SectionName and KeyAndValue classify each line. FindProfileValue and
 * SetProfileValue walk those ranges; the latter splices the new entry into an otherwise unchanged
 * copy. GetProfileString and WriteProfileString add the file layer: a size-capped read, a refusal
 * of entries that would alter the structure, and an atomic replace that keeps the existing mode.
 */
#include "platform/privateprofile.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/atomicfilewriter.h"
#include "base/fileutil.h"
#include "base/logging.h"
#include "base/stringutil.h"

namespace platform {
namespace {

// Settings files are small; a larger file is treated as unreadable rather than loaded whole.
constexpr size_t kMaxProfileFileSize = 64 * 1024 * 1024;

// Offsets into the content, not copies; end never covers the line break, so splicing at end keeps
// the original terminator.
struct Line {
  size_t start = 0;  // first byte of the line
  size_t end = 0;    // end of its text, before any CR LF or LF
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

std::vector<Line> SplitLines(std::string_view content) {
  std::vector<Line> lines;
  size_t pos = 0;
  // A leading byte-order mark belongs to no line, so a header on the first line still starts with
  // '['.
  if (content.substr(0, 3) == "\xEF\xBB\xBF")
    pos = 3;
  while (pos < content.size()) {
    size_t lf = content.find('\n', pos);
    size_t next = lf == std::string_view::npos ? content.size() : lf + 1;
    size_t end = lf == std::string_view::npos ? content.size() : lf;
    // Only the CR of a CR LF is dropped: "a=1\r\n" gives {0,3} and the next line starts at 5. A
    // trailing LF adds no empty line.
    if (end > pos && content[end - 1] == '\r')
      --end;
    lines.push_back({pos, end});
    pos = next;
  }
  return lines;
}

// The section name of a header line ("[name]"), or false when the line is no header.
bool SectionName(std::string_view line, std::string_view* name) {
  line = TrimBlanks(line);
  if (line.empty() || line.front() != '[')
    return false;
  line.remove_prefix(1);
  // Without a closing bracket, substr with npos keeps the rest of the line as the name.
  size_t close = line.find(']');
  *name = TrimBlanks(line.substr(0, close));
  return true;
}

// The key and value of a "key=value" line, or false when the line has no equals sign.
bool KeyAndValue(std::string_view line, std::string_view* key, std::string_view* value) {
  // The first '=' splits, so a value may itself contain '='.
  size_t eq = line.find('=');
  if (eq == std::string_view::npos)
    return false;
  *key = TrimBlanks(line.substr(0, eq));
  *value = TrimBlanks(line.substr(eq + 1));
  return true;
}

std::string_view LineText(std::string_view content, const Line& line) {
  return content.substr(line.start, line.end - line.start);
}

bool HasLineBreakOrNul(std::string_view text) {
  // Length 3 puts the NUL in the set; a plain literal would stop at it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool IsWritableName(std::string_view name) {
  // Blanks at either end would be trimmed away on reading, so such a name could never be found
  // again.
  return !name.empty() && !HasLineBreakOrNul(name) && TrimBlanks(name).size() == name.size();
}

}  // namespace

std::string FindProfileValue(std::string_view content, std::string_view section,
                             std::string_view key) {
  bool in_section = false;
  bool section_seen = false;
  for (const Line& line : SplitLines(content)) {
    std::string_view text = LineText(content, line);
    std::string_view name;
    if (SectionName(text, &name)) {
      if (in_section)
        break;  // only the first section of that name counts
      in_section = !section_seen && base::EqualsCaseInsensitiveASCII(name, section);
      section_seen = section_seen || in_section;
      continue;
    }
    std::string_view line_key, value;
    // Lines before any header and lines of other sections are never matched.
    if (in_section && KeyAndValue(text, &line_key, &value) &&
        base::EqualsCaseInsensitiveASCII(line_key, key)) {
      // A value enclosed in a pair of matching quotes is returned without them.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front()) {
        // "'x'" gives x, while a lone quote or mismatched quotes are returned as they are.
        value = value.substr(1, value.size() - 2);
      }
      return std::string(value);
    }
  }
  // A missing section and a missing key both read as empty, like an empty value.
  return std::string();
}

bool IsWritableProfileEntry(std::string_view section, std::string_view key,
                            std::string_view value) {
  // key.front() is reached only after IsWritableName has proved the key non-empty; a key starting
  // with '[' would read back as a header.
  return IsWritableName(section) && section.find(']') == std::string_view::npos &&
         IsWritableName(key) && key.find('=') == std::string_view::npos && key.front() != '[' &&
         !HasLineBreakOrNul(value);
}

std::string SetProfileValue(std::string_view content, std::string_view section,
                            std::string_view key, std::string_view value) {
  // The first CR LF anywhere decides the end of every added line; content without one, empty
  // included, gets LF.
  const std::string_view eol =
      content.find("\r\n") != std::string_view::npos ? std::string_view("\r\n") : "\n";
  std::string entry = std::string(key) + "=" + std::string(value);
  std::vector<Line> lines = SplitLines(content);

  // Stays lines.size() when no header matches; only the first matching section is edited.
  size_t header = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view name;
    if (SectionName(LineText(content, lines[i]), &name) &&
        base::EqualsCaseInsensitiveASCII(name, section)) {
      header = i;
      break;
    }
  }

  std::string result;
  if (header == lines.size()) {
    result.assign(content);
    // Without this, a last line lacking a break would run into the new header.
    if (!result.empty() && result.back() != '\n')
      result.append(eol);
    result.append("[").append(section).append("]").append(eol);
    result.append(entry).append(eol);
    return result;
  }

  // The new entry goes after the section's last non-blank line, before blank lines that separate
  // it from the next section.
  size_t last_non_blank = header;
  for (size_t i = header + 1; i < lines.size(); ++i) {
    std::string_view text = LineText(content, lines[i]);
    std::string_view name, line_key, line_value;
    if (SectionName(text, &name))
      break;
    if (KeyAndValue(text, &line_key, &line_value) &&
        base::EqualsCaseInsensitiveASCII(line_key, key)) {
      // Only the line's text is replaced, from its first byte to before its break: " a = 1\r\n"
      // with value 2 becomes "a=2\r\n".
      result.assign(content.substr(0, lines[i].start));
      result.append(entry);
      result.append(content.substr(lines[i].end));
      return result;
    }
    if (!TrimBlanks(text).empty())
      last_non_blank = i;
  }
  size_t at = lines[last_non_blank].end;
  result.assign(content.substr(0, at));
  // The break goes before the entry: "[s]\nx=1\n\n[t]" with y=2 becomes "[s]\nx=1\ny=2\n\n[t]".
  result.append(eol).append(entry);
  result.append(content.substr(at));
  return result;
}

std::string GetProfileString(std::string_view section, std::string_view key,
                             const std::filesystem::path& file) {
  std::string content;
  if (!base::ReadFileToString(file, &content, kMaxProfileFileSize))
    return std::string();
  return FindProfileValue(content, section, key);
}

bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        const std::filesystem::path& file) {
  if (!IsWritableProfileEntry(section, key, value)) {
    LOG(ERROR) << "refused to write a settings entry that would break the file's lines";
    return false;
  }
  std::string content;
  // 0600 applies when the file does not exist yet, or when its status cannot be read.
  base::FilePermissions mode = 0600;
  if (base::ReadFileToString(file, &content, kMaxProfileFileSize)) {
    // The file keeps its permissions (Windows has none of these bits and ignores them).
    std::error_code ec;
    auto permissions = std::filesystem::status(file, ec).permissions();
    if (!ec)
      mode = static_cast<base::FilePermissions>(permissions & std::filesystem::perms::mask);
  } else if (errno != ENOENT) {
    // Never replace a file we could not read: its other content would be lost.
    LOG(ERROR) << "cannot read " << file.string() << ": " << std::strerror(errno);
    return false;
  }
  // For a missing file content is empty, so the result is only the new header and entry.
  std::string updated = SetProfileValue(content, section, key, value);
  if (!base::WriteFileAtomically(file, updated, mode)) {
    LOG(ERROR) << "cannot write " << file.string() << ": " << std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace platform
