#include "tool_edit_pal_server/savefoldercheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/stringutil.h"
#include "base/utfconvert.h"
#include "platform/fileidentity.h"

namespace {

// Two lengths and the marker with its type byte.
constexpr size_t kHeaderSize = 12;
constexpr size_t kMarkerOffset = 8;

uint32_t ReadLittleEndian32(std::string_view bytes) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

// The first bytes of a regular file, not through a link; nothing when it cannot be read.
std::optional<std::string> ReadFileStart(const std::filesystem::path& path, size_t size) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return std::nullopt;
  struct stat info;
  std::optional<std::string> start;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    std::string bytes(size, '\0');
    size_t got = 0;
    while (got < size) {
      ssize_t n = ::read(fd, bytes.data() + got, size - got);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        break;
      got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    start = std::move(bytes);
  }
  ::close(fd);
  return start;
}

bool IsRegularFile(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::regular;
}

bool IsRealFolder(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::directory;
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
    std::string name = it->path().filename().string();
    if (name.size() > 4 && base::EqualsCaseInsensitiveASCII(name.substr(name.size() - 4), ".sav") &&
        base::IsValidUTF8(name) && IsRegularFile(it->path())) {
      names.push_back(std::move(name));
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

bool IsSaveFileHeader(std::string_view header) {
  if (header.size() >= 2 * kHeaderSize && header.substr(kMarkerOffset, 3) == "CNK")
    header.remove_prefix(kHeaderSize);
  if (header.size() < kHeaderSize)
    return false;
  std::string_view marker = header.substr(kMarkerOffset, 3);
  return (marker == "PlZ" || marker == "PlM") && ReadLittleEndian32(header) != 0 &&
         ReadLittleEndian32(header.substr(4)) != 0;
}

WorldFolderCheck CheckWorldFolder(const std::filesystem::path& folder) {
  WorldFolderCheck check;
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
  if (players && IsRealFolder(*players))
    names = PlayerSaveNames(*players);
  if (names.empty()) {
    check.problem = WorldFolderCheck::Problem::kNoPlayerSave;
    return check;
  }
  for (const std::string& name : names) {
    if (IsSaveFile(*players / name))
      return check;
  }
  check.problem = WorldFolderCheck::Problem::kPlayerSaveDamaged;
  check.damaged_file = players->filename() / names.front();
  return check;
}

std::string WorldFolderCheck::Describe() const {
  switch (problem) {
    case Problem::kNone:
      return "the world save is complete";
    case Problem::kNoLevelSave:
      return "the folder holds no Level.sav";
    case Problem::kLevelSaveDamaged:
      return damaged_file.string() + " is damaged: it does not start like a Palworld save file";
    case Problem::kNoPlayerSave:
      return "the folder holds no player save (a .sav file in Players)";
    case Problem::kPlayerSaveDamaged:
      return "no player save can be used: " + damaged_file.string() +
             " does not start like a Palworld save file";
  }
  return std::string();
}
