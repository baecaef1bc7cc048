// The archive writer alone, in memory and on one thread: entries decoded from the input (any name
// bytes, any level, any time, sources that read short, entries dropped again) are written into a
// string and read back with libzip, which checks the central directory and every entry's
// checksum. Every entry added and not dropped is there, in order, with its name's bytes, its
// method and its data; and the bytes are those the writer puts into a file.
//
// Sources are a memory file (no disk), and files stay within one of the writer's chunks, runs of
// several segments at most: thousands of inputs run a second (a chunk's worth of fresh memory per
// input would cost more than all the rest). save_archive covers the folder packing, the threads
// and the deflate streams joined across chunks.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/fileutil.h"
#include "base/utfconvert.h"
#include "fuzzcheck.h"
#include "tool_edit_pal_server/zipwriter.h"
#include "zipreadback.h"

namespace {

constexpr size_t kMaxEntries = 8;
constexpr size_t kSmallFile = 10'000;
// Several of the quick test's 16 KiB segments, stored and deflated runs side by side.
constexpr size_t kLargerFile = 70'000;
constexpr size_t kMaxTotalBytes = 200'000;

struct Expected {
  std::string name;
  std::string contents;
  bool stored = false;
};

// One memory file, rewritten for every source (its pages stay, cut to the size only).
int SourceFile(const std::string& contents) {
  static const int fd = ::memfd_create("zip_writer_source", MFD_CLOEXEC);
  Check(fd >= 0);
  Check(base::WriteAllAt(fd, contents, 0));
  Check(::ftruncate(fd, static_cast<off_t>(contents.size())) == 0);
  Check(::lseek(fd, 0, SEEK_SET) == 0);
  return fd;
}

size_t FileSize(FuzzedDataProvider& input, size_t budget) {
  const size_t most = input.ConsumeIntegralInRange(0, 7) == 0 ? kLargerFile : kSmallFile;
  return std::min(input.ConsumeIntegralInRange<size_t>(0, most), budget);
}

std::string Contents(FuzzedDataProvider& input, size_t* budget) {
  std::string bytes;
  switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
      bytes = input.ConsumeRandomLengthString(std::min<size_t>(*budget, 4096));
      break;
    case 1: {  // a long run of a short pattern
      std::string pattern = input.ConsumeRandomLengthString(16);
      if (pattern.empty())
        pattern = "x";
      const size_t size = FileSize(input, *budget);
      bytes.reserve(2 * size + pattern.size());
      bytes = pattern;
      while (bytes.size() < size)
        bytes += bytes;
      bytes.resize(size);
      break;
    }
    case 2: {  // noise that does not deflate, 8 bytes a step
      uint64_t state = input.ConsumeIntegral<uint64_t>() | 1;
      const size_t size = FileSize(input, *budget);
      bytes.resize(size + sizeof(state));
      for (size_t i = 0; i < size; i += sizeof(state)) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy(bytes.data() + i, &state, sizeof(state));
      }
      bytes.resize(size);
      break;
    }
    default: {  // noise and text in turns of a few KiB: stored and deflated runs in one chunk
      uint64_t state = input.ConsumeIntegral<uint64_t>() | 1;
      const size_t size = FileSize(input, *budget);
      const size_t turn = input.ConsumeIntegralInRange<size_t>(1, 40) * 1024;
      bytes.resize(size + sizeof(state));
      for (size_t i = 0; i < size; i += sizeof(state)) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const uint64_t value = (i / turn) % 2 ? state : (state >> 61) * 0x0101010101010101;
        std::memcpy(bytes.data() + i, &value, sizeof(value));
      }
      bytes.resize(size);
      break;
    }
  }
  *budget -= bytes.size();
  return bytes;
}

void CheckReadsBack(const std::string& archive_bytes, const std::vector<Expected>& expected) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source =
      zip_source_buffer_create(archive_bytes.data(), archive_bytes.size(), 0, &error);
  Check(source != nullptr);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!archive)
    std::fprintf(stderr, "libzip: %s\n", zip_error_strerror(&error));
  Check(archive != nullptr);
  Check(zip_get_num_entries(archive, 0) == static_cast<zip_int64_t>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    const zip_uint64_t index = i;
    const char* name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    Check(name != nullptr && name == expected[i].name);
    zip_stat_t st;
    Check(zip_stat_index(archive, index, 0, &st) == 0);
    Check(st.size == expected[i].contents.size());
    Check((st.comp_method == ZIP_CM_STORE) == expected[i].stored);
    std::string bytes;
    Check(ReadEntry(archive, index, &bytes) && bytes == expected[i].contents);
  }
  zip_discard(archive);
  zip_error_fini(&error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const ZipWriterOptions options{.threads = 1, .quick_incompressible_test = input.ConsumeBool()};
  // Writing twice costs, and the unit tests compare the two ways too.
  const bool compare_with_file = input.ConsumeIntegralInRange(0, 7) == 0;

  struct Step {
    std::string name;
    std::string contents;
    FileInfo info;
    int level = 0;
    bool drop = false;
  };
  std::vector<Step> steps;
  size_t budget = kMaxTotalBytes;
  const size_t count = input.ConsumeIntegralInRange<size_t>(0, kMaxEntries);
  for (size_t i = 0; i < count && input.remaining_bytes() > 0; ++i) {
    Step step;
    step.name = input.ConsumeRandomLengthString(40);
    // A name from a folder listing: no NUL byte, and unique.
    std::replace(step.name.begin(), step.name.end(), '\0', '_');
    while (std::any_of(steps.begin(), steps.end(),
                       [&](const Step& other) { return other.name == step.name; }))
      step.name += "~";
    step.level = input.ConsumeIntegralInRange(0, 9);
    step.contents = Contents(input, &budget);
    step.info.type = FileInfo::Type::kRegular;
    step.info.size = step.contents.size();
    step.info.permissions = input.ConsumeIntegralInRange<uint32_t>(0, 07777);
    // Any time, far before 1980 and beyond 2107 too.
    step.info.modified_seconds =
        input.ConsumeIntegralInRange<int64_t>(-(int64_t{1} << 40), int64_t{1} << 40);
    switch (input.ConsumeIntegralInRange(0, 7)) {
      case 0:  // the file shrank after it was listed
        step.info.size += static_cast<uint64_t>(input.ConsumeIntegralInRange<int64_t>(1, 70'000));
        break;
      case 1:  // it changed while it was read
        step.drop = true;
        break;
      default:
        break;
    }
    steps.push_back(std::move(step));
  }

  auto write = [&](ZipWriter& writer, std::vector<Expected>* expected) {
    for (const Step& step : steps) {
      const ZipWriter::AddResult result =
          writer.AddFile(SourceFile(step.contents), step.info, step.name, step.level);
      const bool reads_whole = step.info.size == step.contents.size();
      if (step.name.empty() || !reads_whole) {
        Check(result == ZipWriter::AddResult::kUnreadable);
        continue;
      }
      Check(result == ZipWriter::AddResult::kAdded);
      if (step.drop) {
        Check(writer.DropLastEntry());
        continue;
      }
      if (expected)
        expected->push_back({step.name, step.contents, step.level == 0});
    }
    Check(writer.Finish());
  };

  std::string archive;
  std::vector<Expected> expected;
  {
    ZipWriter writer(&archive, options);
    write(writer, &expected);
    Check(writer.entry_count() == expected.size());
  }

  if (compare_with_file) {
    const int fd = ::memfd_create("zip_writer_archive", MFD_CLOEXEC);
    Check(fd >= 0);
    {
      ZipWriter writer(fd, options);
      write(writer, nullptr);
    }
    std::string from_file;
    Check(base::ReadFileToString("/proc/self/fd/" + std::to_string(fd), &from_file));
    ::close(fd);
    Check(from_file == archive);
  }

  if (std::all_of(expected.begin(), expected.end(),
                  [](const Expected& e) { return IsNameEveryReaderTakes(e.name); }))
    CheckReadsBack(archive, expected);
  return 0;
}
