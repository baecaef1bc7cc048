// A round trip through the save archive: a tree of files decoded from the input is packed by
// ZipSaveFolder into a real folder's archive and read back with libzip, which checks the central
// directory and every entry's checksum. Every regular file whose path every reader takes (UTF-8,
// no control character but tab, CR and LF) is an entry of that name with the same bytes, nothing
// else is, and entries of the stored kinds are stored.
//
// Files are bytes of the input, runs of a pattern, or noise; a few are long enough to cross the
// writer's chunks, which up to kMaxThreads threads deflate side by side and whose deflate streams
// are joined. zip_writer runs the writer alone, far faster.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/utfconvert.h"
#include "fuzzcheck.h"
#include "support/scopedtempdir.h"
#include "tool_edit_pal_server/savearchive.h"
#include "tool_edit_pal_server/zipwriter.h"
#include "zipreadback.h"

namespace {

constexpr size_t kMaxFiles = 8;
// Most inputs hold small files only; the packer's own work is the same for any size.
constexpr size_t kSmallTotalBytes = 64 * 1024;
constexpr size_t kSmallFile = 16 * 1024;
// A long file ends near a chunk's end, where the next chunk's deflate stream is primed with the
// bytes before it; a few take several chunks, which the threads deflate side by side.
constexpr size_t kLongTotalBytes = 3 * ZipWriter::kChunkSize;
constexpr size_t kNearChunkEnd = 40'000;
// An input with long files costs a hundred small ones (fresh memory for every chunk). Whether an
// input may hold them follows from a hash of all its bytes, which the fuzzer cannot keep: one run
// in kLongOdds has them, however many inputs of the corpus once had.
constexpr size_t kLongOdds = 128;

bool MayHoldLongFiles(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  return std::hash<std::string_view>()(bytes) % kLongOdds == 0;
}

size_t FileSize(FuzzedDataProvider& input, size_t budget) {
  size_t size = budget > ZipWriter::kChunkSize && input.ConsumeIntegralInRange(0, 3) == 0
                    ? ZipWriter::kChunkSize - kNearChunkEnd +
                          input.ConsumeIntegralInRange<size_t>(0, 2 * kNearChunkEnd)
                    : input.ConsumeIntegralInRange<size_t>(0, kSmallFile);
  return std::min(size, budget);
}

std::string PathPart(FuzzedDataProvider& input) {
  static const char* const kNames[] = {"Players", "Level.sav", "a", "b.zip", "c.GZ", "ünï.sav"};
  std::string name;
  if (input.ConsumeBool()) {
    name = input.PickValueInArray(kNames);
  } else {
    name = input.ConsumeRandomLengthString(16);
    std::erase(name, '/');
    std::erase(name, '\0');
  }
  return name.empty() || name == "." || name == ".." ? "f" : name;
}

std::string Contents(FuzzedDataProvider& input, size_t* budget) {
  switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0: {
      std::string bytes = input.ConsumeRandomLengthString(std::min<size_t>(*budget, 4096));
      *budget -= bytes.size();
      return bytes;
    }
    case 1: {  // a long run of a short pattern
      std::string pattern = input.ConsumeRandomLengthString(16);
      if (pattern.empty())
        pattern = "x";
      size_t size = FileSize(input, *budget);
      *budget -= size;
      std::string bytes = pattern;
      bytes.reserve(2 * size + pattern.size());
      while (bytes.size() < size)
        bytes += bytes;
      bytes.resize(size);
      return bytes;
    }
    default: {  // noise that does not deflate, 8 bytes a step
      uint64_t state = input.ConsumeIntegral<uint64_t>() | 1;
      size_t size = FileSize(input, *budget);
      *budget -= size;
      std::string bytes(size + sizeof(state), '\0');
      for (size_t i = 0; i < size; i += sizeof(state)) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy(bytes.data() + i, &state, sizeof(state));
      }
      bytes.resize(size);
      return bytes;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static test_support::ScopedTempDir temp;
  Check(temp.IsValid());
  const std::filesystem::path folder = temp.path() / "save";
  const std::filesystem::path archive_path = temp.path() / "PalSavedInfo.zip";
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directory(folder, ec);
  Check(!ec);

  FuzzedDataProvider input(data, size);
  std::map<std::string, std::string> expected;  // entry name -> bytes
  size_t budget = MayHoldLongFiles(data, size) ? kLongTotalBytes : kSmallTotalBytes;
  const size_t files = input.ConsumeIntegralInRange<size_t>(0, kMaxFiles);
  for (size_t i = 0; i < files && input.remaining_bytes() > 0; ++i) {
    std::string relative;
    for (int depth = input.ConsumeIntegralInRange(0, 2); depth > 0; --depth)
      relative += PathPart(input) + "/";
    relative += PathPart(input);
    const bool is_link = input.ConsumeIntegralInRange(0, 15) == 0;
    const std::string contents = Contents(input, &budget);
    const std::filesystem::path path = folder / relative;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec || std::filesystem::exists(std::filesystem::symlink_status(path)))
      continue;  // a file already stands where a folder or this file should go
    if (is_link) {
      // Links are never followed into the archive, not even to a file of the save.
      std::filesystem::create_symlink(expected.empty() ? "/etc/hostname" : expected.begin()->first,
                                      path, ec);
      continue;
    }
    std::ofstream(path, std::ios::binary) << contents;
    // Any time, far before 1980 and beyond 2107 too.
    const int64_t seconds =
        input.ConsumeIntegralInRange<int64_t>(-(int64_t{1} << 40), int64_t{1} << 40);
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
    Check(::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0);
    if (IsNameEveryReaderTakes(relative))
      expected[relative] = contents;
  }

  ZipSaveOptions options;
  options.writer.threads = input.ConsumeIntegralInRange<unsigned>(1, ZipWriter::kMaxThreads);
  Check(ZipSaveFolder(folder, archive_path, options));

  int error = 0;
  zip_t* archive = zip_open(archive_path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  Check(archive != nullptr);
  std::map<std::string, zip_int64_t> entries;  // name as read -> index
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    // The name as libzip hands it to a program (decoded as it guesses), not its raw bytes.
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
    Check(name != nullptr);
    entries[name] = i;
  }
  Check(zip_get_num_entries(archive, 0) == static_cast<zip_int64_t>(expected.size()));
  Check(entries.size() == expected.size());
  for (const auto& [name, contents] : expected) {
    Check(entries.count(name) == 1);
    const zip_int64_t index = entries[name];
    std::string bytes;
    Check(ReadEntry(archive, static_cast<zip_uint64_t>(index), &bytes) && bytes == contents);
    zip_stat_t st;
    Check(zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &st) == 0);
    Check((st.comp_method == ZIP_CM_STORE) == IsStoredArchiveName(name));
  }
  zip_discard(archive);
  return 0;
}
