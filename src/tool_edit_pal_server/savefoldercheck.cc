/*
 * Checks a world save folder before it is packed. Level.sav must be a regular file whose first
 * bytes pass IsSaveFileHeader, and the Players folder must hold at least one .sav file that passes
 * too. Each lookup goes through FindEntryIgnoringCase and then a type check that does not follow
 * links, so a link counts as missing. Only the first 24 bytes of a file are read, enough for a
 * wrapping CNK header plus the inner header. CheckWorldFolder stops at the first problem, and
 * Describe turns that problem into a sentence.
 */
#include "tool_edit_pal_server/savefoldercheck.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/scopedfd.h"
#include "base/stringutil.h"
#include "base/utfconvert.h"
#include "platform/fileidentity.h"
#include "tool_edit_pal_server/fileinfo.h"

namespace {

// Two lengths and the marker with its type byte.
constexpr size_t kHeaderSize = 12;
// The three marker bytes come right after the two 4-byte lengths.
constexpr size_t kMarkerOffset = 8;

// Builds the value from bytes 0 to 3 with byte 3 the highest: bytes 10 00 00 00 give 16. Callers
// pass at least four bytes.
uint32_t ReadLittleEndian32(std::string_view bytes) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

// The first bytes of a regular file, not through a link; nothing when it cannot be read.
std::optional<std::string> ReadFileStart(const std::filesystem::path& path, size_t size) {
  // The type is checked on the open descriptor, so the bytes read come from the file that was
  // judged regular.
  base::ScopedFd file(OpenFileForReading(path));
  if (!file.is_valid())
    return std::nullopt;
  FileInfo info;
  if (!GetFileInfo(file.get(), &info) || info.type != FileInfo::Type::kRegular)
    return std::nullopt;
  std::string bytes(size, '\0');
  size_t got = 0;
  // Short reads are repeated. End of file or an error stops early with fewer bytes, and
  // IsSaveFileHeader rejects anything under 12.
  while (got < size) {
    int64_t n = ReadFromFile(file.get(), bytes.data() + got, size - got);
    if (n <= 0)
      break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

FileInfo::Type TypeNotFollowing(const std::filesystem::path& path) {
  FileInfo info;
  // A path that cannot be examined counts as kOther, so it is neither a file nor a folder.
  return GetFileInfoNotFollowing(path, &info) ? info.type : FileInfo::Type::kOther;
}

bool IsRegularFile(const std::filesystem::path& path) {
  return TypeNotFollowing(path) == FileInfo::Type::kRegular;
}

bool IsRealFolder(const std::filesystem::path& path) {
  return TypeNotFollowing(path) == FileInfo::Type::kFolder;
}

bool HasFileIgnoringCase(const std::filesystem::path& folder, std::string_view name) {
  std::optional<std::filesystem::path> found = platform::FindEntryIgnoringCase(folder, name);
  return found && IsRegularFile(*found);
}

bool IsSaveFile(const std::filesystem::path& path) {
  std::optional<std::string> start = ReadFileStart(path, 2 * kHeaderSize);
  return start && IsSaveFileHeader(*start);
}

// The .sav files directly in `players` that the archive would hold, in name order.
std::vector<std::string> PlayerSaveNames(const std::filesystem::path& players) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(players, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = base::PathToUTF8(it->path().filename());
    // Longer than four characters, so a file named only ".sav" is skipped; the suffix matches in
    // any case.
    if (name.size() > 4 && base::EqualsCaseInsensitiveASCII(name.substr(name.size() - 4), ".sav") &&
        base::IsValidUTF8(name) && IsRegularFile(it->path())) {
      names.push_back(std::move(name));
    }
  }
  // Byte order of the UTF-8 names, which decides which damaged file is reported first.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

bool IsSaveFileHeader(std::string_view header) {
  // With 24 bytes and CNK at offset 8, the outer header is skipped and the inner one at offset 12
  // is checked instead.
  if (header.size() >= 2 * kHeaderSize && header.substr(kMarkerOffset, 3) == "CNK")
    header.remove_prefix(kHeaderSize);
  if (header.size() < kHeaderSize)
    return false;
  std::string_view marker = header.substr(kMarkerOffset, 3);
  // Both lengths must be non-zero, so a header of zeros with a valid marker fails.
  return (marker == "PlZ" || marker == "PlM") && ReadLittleEndian32(header) != 0 &&
         ReadLittleEndian32(header.substr(4)) != 0;
}

WorldFolderCheck CheckWorldFolder(const std::filesystem::path& folder) {
  WorldFolderCheck check;
  // Set before any return, so it is filled in even when the folder has another problem.
  check.has_world_option = HasFileIgnoringCase(folder, "WorldOption.sav");

  std::optional<std::filesystem::path> level = platform::FindEntryIgnoringCase(folder, "Level.sav");
  if (!level || !IsRegularFile(*level)) {
    check.problem = WorldFolderCheck::Problem::kNoLevelSave;
    return check;
  }
  if (!IsSaveFile(*level)) {
    check.problem = WorldFolderCheck::Problem::kLevelSaveDamaged;
    check.damaged_file = level->filename();
    return check;
  }

  std::optional<std::filesystem::path> players = platform::FindEntryIgnoringCase(folder, "Players");
  std::vector<std::string> names;
  // A Players entry that is a file or a link leaves the names empty, which is reported as no
  // player save.
  if (players && IsRealFolder(*players))
    names = PlayerSaveNames(*players);
  if (names.empty()) {
    check.problem = WorldFolderCheck::Problem::kNoPlayerSave;
    return check;
  }
  // One usable player save is enough; the rest are not read.
  for (const std::string& name : names) {
    if (IsSaveFile(*players / base::UTF8ToPath(name)))
      return check;
  }
  check.problem = WorldFolderCheck::Problem::kPlayerSaveDamaged;
  // players holds a value here, because names is non-empty only when the folder was found.
  check.damaged_file = players->filename() / base::UTF8ToPath(names.front());
  return check;
}

std::string WorldFolderCheck::Describe() const {
  switch (problem) {
    case Problem::kNone:
      return "the world save is complete";
    case Problem::kNoLevelSave:
      return "the folder holds no Level.sav";
    case Problem::kLevelSaveDamaged:
      return base::PathToUTF8(damaged_file) +
             " is damaged: it does not start like a Palworld save file";
    case Problem::kNoPlayerSave:
      return "the folder holds no player save (a .sav file in Players)";
    case Problem::kPlayerSaveDamaged:
      return "no player save can be used: " + base::PathToUTF8(damaged_file) +
             " does not start like a Palworld save file";
  }
  // Reached only with a Problem value that is none of the enumerators.
  return std::string();
}
