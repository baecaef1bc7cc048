#include "tool_edit_pal_server/savearchive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>

#include "base/fileutil.h"
#include "base/hexencoding.h"
#include "base/logging.h"
#include "base/stringutil.h"
#include "support/scopedenvironment.h"
#include "support/scopedtempdir.h"
#include "support/syntheticsave.h"
#include "support/testutil.h"
#include "tool_edit_pal_server/zipwriter.h"

namespace {

// Reads an archive back with Python's zipfile: one line per entry,
// "name|method|YYYY-MM-DD hh:mm:ss|flags|size|same" where "same" tells whether the entry's data
// equals the file of that name below the world folder. The first line is the CRC test's verdict.
constexpr const char* kReader = R"(
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print("bad:", z.testzip())
    for i in z.infolist():
        data = z.read(i)
        path = os.path.join(sys.argv[2], i.filename)
        same = os.path.isfile(path) and open(path, "rb").read() == data
        print("%s|%d|%04d-%02d-%02d %02d:%02d:%02d|%d|%d|%s" % (
            (i.filename, i.compress_type) + tuple(i.date_time) +
            (i.flag_bits, i.file_size, "same" if same else "differs")))
)";

struct ArchiveEntry {
  std::string name;
  int method = -1;
  std::string time;
  int flags = 0;
  long size = 0;
  bool same = false;
};

// An entry's method and general-purpose flags as its central directory record and its local
// header hold them, read from the archive's bytes.
struct RawEntry {
  std::string name;
  int method = -1;
  int central_flags = -1;
  int local_flags = -1;
};

std::vector<RawEntry> ReadRawEntries(const std::string& zip) {
  // at() throws on a record that runs past the end, which fails the test.
  auto u16 = [&](size_t at) {
    return static_cast<unsigned char>(zip.at(at)) | static_cast<unsigned char>(zip.at(at + 1)) << 8;
  };
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2)) << 16;
  };
  std::vector<RawEntry> entries;
  const size_t end = zip.size() - 22;  // the end record; the archive has no comment
  EXPECT_EQ(u32(end), 0x06054b50u);
  size_t at = u32(end + 16);
  for (int i = u16(end + 10); i > 0; --i) {
    EXPECT_EQ(u32(at), 0x02014b50u);
    RawEntry entry;
    entry.central_flags = u16(at + 8);
    entry.method = u16(at + 10);
    const size_t name_size = u16(at + 28);
    entry.name = zip.substr(at + 46, name_size);
    const size_t local = u32(at + 42);
    EXPECT_EQ(u32(local), 0x04034b50u) << entry.name;
    entry.local_flags = u16(local + 6);
    EXPECT_EQ(u16(local + 8), entry.method) << entry.name;
    entries.push_back(entry);
    at += 46 + name_size + u16(at + 30) + u16(at + 32);
  }
  return entries;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::string content;
  EXPECT_TRUE(base::ReadFileToString(path, &content)) << path;
  return content;
}

// The entry names of an archive as libzip reads them (opened with its consistency checks, every
// entry read whole, which checks its CRC), each with its data; empty with a failure when libzip
// refuses the archive.
std::vector<std::pair<std::string, std::string>> ReadWithLibzip(
    const std::filesystem::path& archive) {
  std::vector<std::pair<std::string, std::string>> entries;
  int error = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_CHECKCONS | ZIP_RDONLY, &error);
  if (!zip) {
    ADD_FAILURE() << "libzip cannot open the archive: error " << error;
    return entries;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    const char* name = zip_get_name(zip, i, ZIP_FL_ENC_STRICT);
    zip_file_t* file = zip_fopen_index(zip, i, 0);
    if (!name || !file) {
      ADD_FAILURE() << "libzip cannot read entry " << i << ": " << zip_strerror(zip);
      if (file)
        zip_fclose(file);
      continue;
    }
    std::string data;
    char buffer[65536];
    zip_int64_t n;
    while ((n = zip_fread(file, buffer, sizeof(buffer))) > 0)
      data.append(buffer, static_cast<size_t>(n));
    EXPECT_EQ(n, 0) << name << ": " << zip_file_strerror(file);
    zip_fclose(file);
    entries.emplace_back(name, data);
  }
  zip_discard(zip);
  return entries;
}

class SaveArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.IsValid());
    dir_ = temp_.path();
    world_ = dir_ / "world";
    out_ = dir_ / "out";
    std::filesystem::create_directories(world_);
    std::filesystem::create_directories(out_);
    archive_ = out_ / kSaveArchiveFileName;
    std::ofstream(dir_ / "reader.py") << kReader;
  }

  // Writes a file and sets its modification time.
  void Put(const std::string& name, const std::string& data, time_t mtime = kTime) {
    std::filesystem::create_directories((world_ / name).parent_path());
    std::ofstream(world_ / name, std::ios::binary) << data;
    struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ::utimensat(AT_FDCWD, (world_ / name).c_str(), times, 0);
  }

  // The archive as read back, after an integrity test with Info-ZIP's unzip as well (which calls
  // an empty archive a warning, exit status 1).
  std::vector<ArchiveEntry> ReadBack(const std::filesystem::path& archive, int unzip_status = 0) {
    int status = -1;
    test_support::RunCommand("unzip -tqq '" + archive.string() + "' >/dev/null 2>&1", &status);
    EXPECT_EQ(WEXITSTATUS(status), unzip_status) << "unzip -t";
    std::string output =
        test_support::RunCommand("python3 '" + (dir_ / "reader.py").string() + "' '" +
                                     archive.string() + "' '" + world_.string() + "'",
                                 &status);
    EXPECT_EQ(status, 0) << output;
    std::vector<ArchiveEntry> entries;
    std::istringstream lines(output);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "bad: None");
    while (std::getline(lines, line)) {
      ArchiveEntry e;
      std::istringstream fields(line);
      std::string method, flags, size, same;
      std::getline(fields, e.name, '|');
      std::getline(fields, method, '|');
      std::getline(fields, e.time, '|');
      std::getline(fields, flags, '|');
      std::getline(fields, size, '|');
      std::getline(fields, same, '|');
      e.method = std::stoi(method);
      e.flags = std::stoi(flags);
      e.size = std::stol(size);
      e.same = same == "same";
      entries.push_back(e);
    }
    // libzip, too, reads every entry whole.
    std::vector<std::pair<std::string, std::string>> read_by_libzip = ReadWithLibzip(archive);
    EXPECT_EQ(read_by_libzip.size(), entries.size());
    for (size_t i = 0; i < std::min(read_by_libzip.size(), entries.size()); ++i)
      EXPECT_EQ(read_by_libzip[i].first, entries[i].name);
    return entries;
  }

  static std::string DosTime(time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec / 2 * 2);
    return text;
  }

  static std::string Noise(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (char& c : data)
      c = static_cast<char>(random());
    return data;
  }
  // Half text, half noise, in blocks: compressible, and different in every chunk.
  static std::string Mixed(size_t size) {
    std::string data;
    unsigned seed = 1;
    while (data.size() < size) {
      for (int i = 0; i < 2000; ++i)
        data += "player " + std::to_string(i) + " guild base camp\n";
      data += Noise(40000, seed++);
    }
    data.resize(size);
    return data;
  }

  // The sorted paths of the left-out files with that reason.
  static std::vector<std::string> Paths(const std::vector<LeftOutFile>& left_out,
                                        LeftOutFile::Reason reason) {
    std::vector<std::string> paths;
    for (const LeftOutFile& file : left_out) {
      if (file.reason == reason)
        paths.push_back(file.path);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  static constexpr time_t kTime = 1709634031;  // an odd second: DOS time rounds it down
  test_support::ScopedTempDir temp_;
  std::filesystem::path dir_, world_, out_, archive_;
};

TEST_F(SaveArchiveTest, PacksTheWorldFolder) {
  std::string level;
  for (int i = 0; i < 20000; ++i)
    level += "Level data line " + std::to_string(i % 97) + "\n";
  Put("Level.sav", level);
  Put("LevelMeta.sav", "meta", kTime + 3600);
  Put("old.ZIP", Noise(5000, 7));
  Put("notes.tgz", Noise(100, 8));
  Put("big.bin", Mixed(3 * ZipWriter::kChunkSize + 12345));
  Put("Sp\xC3\xA4\xC3\x9F"
      "e.sav",
      "umlaut");
  Put("empty.sav", "");
  Put("Players/0002.sav", "two");
  Put("Players/0001.sav", "one");
  Put("Players/sub/deep.sav", "deep");
  std::filesystem::create_directories(world_ / "emptyfolder/inner");
  // Links and special files stay out: nothing from elsewhere gets into the upload.
  std::filesystem::create_directories(dir_ / "outside");
  std::ofstream(dir_ / "outside/secret.txt") << "not part of the save";
  std::filesystem::create_symlink(dir_ / "outside/secret.txt", world_ / "link.sav");
  std::filesystem::create_directory_symlink(dir_ / "outside", world_ / "Players/linked");
  ASSERT_EQ(::mkfifo((world_ / "pipe.sav").c_str(), 0600), 0);

  std::vector<LeftOutFile> left_out;
  ASSERT_TRUE(ZipSaveFolder(world_, archive_, {}, &left_out));
  std::vector<ArchiveEntry> entries = ReadBack(archive_);
  // They are named, so that no one believes them uploaded.
  EXPECT_EQ(Paths(left_out, LeftOutFile::Reason::kSpecialFile),
            (std::vector<std::string>{"Players/linked", "link.sav", "pipe.sav"}));
  EXPECT_EQ(left_out.size(), 3u);

  struct Expected {
    std::string name;
    int method;
    time_t mtime;
  } expected[] = {
      {"Level.sav", 8, kTime},
      {"LevelMeta.sav", 8, kTime + 3600},
      {"Sp\xC3\xA4\xC3\x9F"
       "e.sav",
       8, kTime},
      {"big.bin", 8, kTime},
      {"empty.sav", 8, kTime},
      {"notes.tgz", 0, kTime},
      {"old.ZIP", 0, kTime},
      {"Players/0001.sav", 8, kTime},
      {"Players/0002.sav", 8, kTime},
      {"Players/sub/deep.sav", 8, kTime},
  };
  ASSERT_EQ(entries.size(), std::size(expected));
  for (size_t i = 0; i < entries.size(); ++i) {
    const ArchiveEntry& e = entries[i];
    EXPECT_EQ(e.name, expected[i].name);
    EXPECT_EQ(e.method, expected[i].method) << e.name;
    EXPECT_EQ(e.time, DosTime(expected[i].mtime)) << e.name;
    EXPECT_TRUE(e.same) << e.name;
    EXPECT_EQ((e.flags & 0x800) != 0, e.name.find('\xC3') != std::string::npos) << e.name;
  }
  EXPECT_EQ(entries[3].size, static_cast<long>(3 * ZipWriter::kChunkSize + 12345));

  // The level bits (1 and 2) of the flags: "maximum" (bit 1) on deflated entries, neither bit on
  // stored ones, alike in the local header and the central directory.
  std::vector<RawEntry> raw = ReadRawEntries(ReadFile(archive_));
  ASSERT_EQ(raw.size(), std::size(expected));
  for (size_t i = 0; i < raw.size(); ++i) {
    EXPECT_EQ(raw[i].name, expected[i].name);
    EXPECT_EQ(raw[i].method, expected[i].method) << raw[i].name;
    const int level_bits = expected[i].method == 8 ? 0x2 : 0;
    EXPECT_EQ(raw[i].local_flags & 0x6, level_bits) << raw[i].name;
    EXPECT_EQ(raw[i].central_flags & 0x6, level_bits) << raw[i].name;
  }
  EXPECT_LT(std::filesystem::file_size(archive_), 3 * ZipWriter::kChunkSize);

  struct stat st;
  ASSERT_EQ(::stat(archive_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(SaveArchiveTest, PackingAgainReplacesTheArchive) {
  Put("Level.sav", "first");
  Put("Players/a.sav", "a");
  std::ofstream(out_ / ".PalSavedInfo.zip.partial-Xy12Ab") << "left by a crash";
  ASSERT_TRUE(ZipSaveFolder(world_, archive_));
  ASSERT_EQ(ReadBack(archive_).size(), 2u);

  std::filesystem::remove(world_ / "Players/a.sav");
  Put("Level.sav", "second");
  ASSERT_TRUE(ZipSaveFolder(world_, archive_));
  std::vector<ArchiveEntry> entries = ReadBack(archive_);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "Level.sav");
  EXPECT_TRUE(entries[0].same);
  // Only the archive is left: no temporary or partial files.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out_), {}), 1);
}

TEST_F(SaveArchiveTest, EmptyFolderGivesAnEmptyArchive) {
  std::filesystem::create_directories(world_ / "Players");
  ASSERT_TRUE(ZipSaveFolder(world_, archive_));
  EXPECT_TRUE(ReadBack(archive_, 1).empty());
  EXPECT_EQ(std::filesystem::file_size(archive_), 22u);
}

TEST_F(SaveArchiveTest, FailsWhenTheArchiveCannotBeCreated) {
  Put("Level.sav", "x");
  EXPECT_FALSE(ZipSaveFolder(world_, dir_ / "missing" / kSaveArchiveFileName));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

// A save folder that goes before or while it is packed (moved, deleted, a drive unplugged) would
// leave an archive with part of the world or none of it, which would replace the server's whole
// world: no archive is made.
TEST_F(SaveArchiveTest, ASaveFolderThatGoesFailsThePacking) {
  struct Case {
    const char* what;
    const char* removed;        // below the world folder; "" for the world folder itself
    const char* after_reading;  // removed once this entry is read; nullptr: before packing
  } cases[] = {
      {"the world folder, before packing", "", nullptr},
      {"the world folder, after its first file", "", "Level.sav"},
      {"Players, before its turn", "Players", "Level.sav"},
      {"Players, while its files are packed", "Players", "Players/a.sav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("Level.sav", "level");
    Put("LevelMeta.sav", "meta");
    Put("Players/a.sav", "a");
    Put("Players/b.sav", "b");
    std::vector<std::string> errors;
    logging::SetLogSinkForTesting([&](logging::LogSeverity severity, const std::string& line) {
      if (severity == logging::LOG_ERROR)
        errors.push_back(line);
    });
    auto remove = [&] { std::filesystem::remove_all(world_ / c.removed); };
    if (!c.after_reading)
      remove();
    ZipSaveOptions options;
    options.after_read = [&](const std::string& entry) {
      if (c.after_reading && entry == c.after_reading)
        remove();
    };
    const bool packed = ZipSaveFolder(world_, archive_, options);
    logging::SetLogSinkForTesting(nullptr);
    EXPECT_FALSE(packed);
    EXPECT_TRUE(std::filesystem::is_empty(out_));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.after_reading ? "was removed while it was packed"
                                             : "cannot open the save folder"),
              std::string::npos)
        << errors[0];
  }
}

// The packing's progress counts the bytes of the files it reads (links left out), piece by piece,
// never going back or past their sum, and ends on the sum once the archive is complete; also when
// a file changed while it was read and is read twice.
TEST_F(SaveArchiveTest, ProgressCountsTheBytesReadUpToTheirSum) {
  Put("Level.sav", Mixed(2 * ZipWriter::kChunkSize + 100));
  Put("old.zip", Noise(ZipWriter::kChunkSize + 7, 3));
  Put("Players/0001.sav", "one");
  std::filesystem::create_directories(dir_ / "outside");
  std::ofstream(dir_ / "outside/big.bin") << Noise(50000, 4);
  std::filesystem::create_symlink(dir_ / "outside/big.bin", world_ / "link.sav");
  const uint64_t sum = 3 * ZipWriter::kChunkSize + 110;

  std::vector<std::pair<uint64_t, uint64_t>> calls;
  bool touched = false;
  auto touch_once = [&](const std::string& name) {
    if (name == "Level.sav" && !touched) {
      touched = true;
      Put("Level.sav", Mixed(2 * ZipWriter::kChunkSize + 100), kTime + 10);
    }
  };
  ZipSaveOptions options;
  options.after_read = touch_once;
  options.progress = [&](uint64_t read, uint64_t total) { calls.emplace_back(read, total); };
  ASSERT_TRUE(ZipSaveFolder(world_, archive_, options));
  ASSERT_TRUE(touched);
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(calls.front(), std::make_pair(uint64_t{0}, sum));
  EXPECT_EQ(calls.back(), std::make_pair(sum, sum));
  for (size_t i = 1; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].second, sum);
    EXPECT_GE(calls[i].first, calls[i - 1].first);
    EXPECT_LE(calls[i].first, sum);
  }
}

TEST(SaveArchiveNames, StoredExtensions) {
  for (const char* name : {"a.Z", "a.z", "b.zip", "c.ZOO", "d.arc", "e.lzh", "f.arj", "g.gz",
                           "h.TGZ", "dir.x/old.ZIP"}) {
    EXPECT_TRUE(IsStoredArchiveName(name)) << name;
  }
  for (const char* name : {"Level.sav", "zip", "a.zip/file", "a.gzip", "a.tar", "noext"}) {
    EXPECT_FALSE(IsStoredArchiveName(name)) << name;
  }
}

// Reads an archive strictly with Python's zipfile: every name must decode as UTF-8 (and be
// flagged so when it is not ASCII), every entry's CRC must hold and its data equal the file of
// that name below the world folder. Prints "ok" and then each name hexadecimal, one per line.
constexpr const char* kStrictReader = R"(
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    names = []
    for i in z.infolist():
        raw = i.filename.encode("utf-8")
        assert raw.isascii() or i.flag_bits & 0x800, i.filename
        with open(os.path.join(sys.argv[2].encode(), raw), "rb") as f:
            assert z.read(i) == f.read(), i.filename
        names.append(raw.hex().upper())
print("ok")
print("\n".join(names))
)";

TEST_F(SaveArchiveTest, HostileNamesGiveAnArchiveEveryReaderAccepts) {
  std::vector<std::string> warnings;
  logging::SetLogSinkForTesting([&](logging::LogSeverity severity, const std::string& line) {
    if (severity == logging::LOG_WARNING)
      warnings.push_back(line);
  });
  // Kept: odd but valid UTF-8 names, at any depth.
  const std::vector<std::string> kept = {
      "-starts-with-dash.sav",
      "Players/\xE3\x83\x91\xE3\x83\xAB.sav",  // katakana
      "Players/emoji \xF0\x9F\x98\x80.sav",
      "back\\slash.sav",
      "deep/1/2/3/4/5/6/7/8/9/10/11/12/13/14/15/16/17/18/19/20/leaf.sav",
      "empty.sav",
      "new\nline.sav",
      "tab\t and  blanks .sav",
      std::string(200, 'n') + ".sav",
  };
  // Left out: names that are not UTF-8 (or not as every reader takes it), and everything in a
  // folder whose name is not.
  struct LeftOut {
    std::string path;
    std::string logged;  // as the warning names it
  } left_out[] = {
      {"\xFF\xFE.sav", "/\\xff\\xfe.sav"},
      {"Players/cut\xC3.sav", "/Players/cut\\xc3.sav"},
      {"overlong\xC0\xAF.sav", "/overlong\\xc0\\xaf.sav"},
      {"surrogate\xED\xA0\x80.sav", "/surrogate\\xed\\xa0\\x80.sav"},
      {"Latin1 \xE9t\xE9/inside.sav", "/Latin1 \\xe9t\\xe9/"},
      // Control characters beyond tab, CR and LF: libzip refuses the archive when the name is
      // flagged as UTF-8, and reads another name when it is not.
      {"Players/\xC3\xBC\x03.sav", "/Players/\\xc3\\xbc\\x03.sav"},
      {"bell\a.sav", "/bell\\x07.sav"},
  };
  for (const std::string& name : kept)
    Put(name, name == "empty.sav" ? "" : "data of " + name);
  for (const LeftOut& file : left_out)
    Put(file.path, "not packed");

  std::vector<LeftOutFile> reported;
  ASSERT_TRUE(ZipSaveFolder(world_, archive_, {}, &reported));
  logging::SetLogSinkForTesting(nullptr);
  std::vector<std::string> expected_reported;
  for (const LeftOut& file : left_out)
    expected_reported.push_back(file.logged.substr(1));
  std::sort(expected_reported.begin(), expected_reported.end());
  std::vector<std::string> escaped;
  for (const std::string& path : Paths(reported, LeftOutFile::Reason::kName))
    escaped.push_back(base::EscapeBytes(path));
  std::sort(escaped.begin(), escaped.end());
  EXPECT_EQ(escaped, expected_reported);
  EXPECT_EQ(reported.size(), std::size(left_out));

  std::vector<std::string> expected_hex;
  for (const std::string& name : kept)
    expected_hex.push_back(base::HexEncode(name));
  std::sort(expected_hex.begin(), expected_hex.end());

  // Info-ZIP's unzip.
  int status = -1;
  test_support::RunCommand("unzip -tqq '" + archive_.string() + "' >/dev/null 2>&1", &status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "unzip -t";

  // Python's zipfile.
  std::ofstream(dir_ / "strict.py") << kStrictReader;
  std::string output =
      test_support::RunCommand("python3 '" + (dir_ / "strict.py").string() + "' '" +
                                   archive_.string() + "' '" + world_.string() + "' 2>&1",
                               &status);
  EXPECT_EQ(status, 0) << output;
  std::istringstream lines(output);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "ok") << output;
  std::vector<std::string> python_hex;
  while (std::getline(lines, line))
    python_hex.push_back(line);
  std::sort(python_hex.begin(), python_hex.end());
  EXPECT_EQ(python_hex, expected_hex);

  // libzip.
  std::vector<std::string> libzip_hex;
  for (const auto& [name, data] : ReadWithLibzip(archive_)) {
    libzip_hex.push_back(base::HexEncode(name));
    EXPECT_EQ(data, name == "empty.sav" ? "" : "data of " + name);
  }
  std::sort(libzip_hex.begin(), libzip_hex.end());
  EXPECT_EQ(libzip_hex, expected_hex);

  // Each left-out path is named in a warning, its bytes escaped.
  for (const LeftOut& file : left_out) {
    bool named = false;
    for (const std::string& warning : warnings)
      named = named || warning.find(world_.string() + file.logged) != std::string::npos;
    EXPECT_TRUE(named) << file.logged;
  }
}

// A file or folder that becomes something the packing cannot open after the folder was listed is
// named as left out; the rest of the world is packed.
TEST_F(SaveArchiveTest, WhatCannotBeOpenedWhenItsTurnComesIsNamed) {
  struct Case {
    const char* what;
    std::string path;  // as reported
    LeftOutFile::Reason reason;
  } cases[] = {
      {"a file replaced by a dangling link", "b.sav", LeftOutFile::Reason::kUnreadable},
      {"a file replaced by a pipe", "c.sav", LeftOutFile::Reason::kSpecialFile},
      {"a folder replaced by a link to a folder", "Players/", LeftOutFile::Reason::kUnreadable},
  };
  Put("a.sav", "a");
  Put("b.sav", "b");
  Put("c.sav", "c");
  Put("Players/0001.sav", "player");
  std::filesystem::create_directories(dir_ / "elsewhere");
  ZipSaveOptions options;
  options.after_read = [&](const std::string& entry) {
    if (entry != "a.sav")
      return;
    std::filesystem::remove(world_ / "b.sav");
    std::filesystem::create_symlink(dir_ / "missing", world_ / "b.sav");
    std::filesystem::remove(world_ / "c.sav");
    ::mkfifo((world_ / "c.sav").c_str(), 0600);
    std::filesystem::remove_all(world_ / "Players");
    std::filesystem::create_directory_symlink(dir_ / "elsewhere", world_ / "Players");
  };
  std::vector<LeftOutFile> left_out;
  ASSERT_TRUE(ZipSaveFolder(world_, archive_, options, &left_out));
  ASSERT_EQ(left_out.size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(std::any_of(left_out.begin(), left_out.end(), [&](const LeftOutFile& file) {
      return file.path == c.path && file.reason == c.reason;
    }));
  }
  std::vector<ArchiveEntry> entries = ReadBack(archive_);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "a.sav");
}

// Out of file descriptors (EMFILE), whatever the packing could not open is named, and a save
// folder it cannot list fails it: a packing that succeeds never hides a file.
TEST_F(SaveArchiveTest, RunningOutOfDescriptorsNeverHidesAFile) {
  Put("Level.sav", "level");
  Put("Players/0001.sav", "player");
  constexpr int kMostFree = 6;
  for (int free_descriptors = 0; free_descriptors <= kMostFree; ++free_descriptors) {
    SCOPED_TRACE(free_descriptors);
    const std::filesystem::path archive = out_ / (std::to_string(free_descriptors) + ".zip");
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A child of its own: every descriptor below a low limit is taken but `free_descriptors`.
      ::close(report[0]);
      rlimit limit{64, 64};
      ::setrlimit(RLIMIT_NOFILE, &limit);
      std::vector<int> taken;
      for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);
      for (int i = 0; i < free_descriptors && !taken.empty(); ++i) {
        ::close(taken.back());
        taken.pop_back();
      }
      std::vector<LeftOutFile> left_out;
      std::string text = ZipSaveFolder(world_, archive, {}, &left_out) ? "packed" : "failed";
      for (const LeftOutFile& file : left_out)
        text += "\n" + file.path;
      (void)!::write(report[1], text.data(), text.size());
      ::_exit(0);
    }
    ::close(report[1]);
    std::string text;
    char chunk[256];
    for (ssize_t n; (n = ::read(report[0], chunk, sizeof(chunk))) > 0;)
      text.append(chunk, static_cast<size_t>(n));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    if (line == "failed") {
      EXPECT_LT(free_descriptors, kMostFree);
      continue;
    }
    ASSERT_EQ(line, "packed");
    // Each file is in the archive or named, itself or its folder.
    std::vector<std::string> covered;
    for (const ArchiveEntry& entry : ReadBack(archive))
      covered.push_back(entry.name);
    while (std::getline(lines, line))
      covered.push_back(line);
    for (const std::string file : {"Level.sav", "Players/0001.sav"}) {
      EXPECT_TRUE(std::any_of(covered.begin(), covered.end(), [&](const std::string& path) {
        return path == file || (!path.empty() && path.back() == '/' && file.rfind(path, 0) == 0);
      })) << file;
    }
    if (free_descriptors == kMostFree) {
      EXPECT_EQ(covered.size(), 2u) << "with room enough, everything is packed";
    }
  }
}

// A file that changes while it is read (a server still writing its world) would be torn in the
// archive: it is packed once more from the start.
TEST_F(SaveArchiveTest, AFileThatChangesWhileItIsPackedIsPackedAgain) {
  struct Change {
    const char* what;
    std::function<void(const std::filesystem::path&)> apply;
  } changes[] = {
      {"it grows",
       [](const std::filesystem::path& file) {
         std::ofstream(file, std::ios::app) << "appended while packing";
       }},
      {"it is rewritten in place, same size, later time",
       [](const std::filesystem::path& file) {
         std::string data = ReadFile(file);
         data[0] ^= 1;
         std::ofstream(file, std::ios::binary) << data;
         struct timespec times[2] = {{kTime + 10, 0}, {kTime + 10, 0}};
         ::utimensat(AT_FDCWD, file.c_str(), times, 0);
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    Put("Level.sav", Mixed(ZipWriter::kChunkSize + 777));
    Put("Players/a.sav", "a");
    int reads = 0;
    ZipSaveOptions options;
    options.after_read = [&](const std::string& entry) {
      if (entry == "Level.sav" && ++reads == 1)
        change.apply(world_ / entry);
    };
    ASSERT_TRUE(ZipSaveFolder(world_, archive_, options));
    EXPECT_EQ(reads, 2);
    std::vector<ArchiveEntry> entries = ReadBack(archive_);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "Level.sav");
    EXPECT_TRUE(entries[0].same) << "the entry holds the file as it was before the change";
    EXPECT_EQ(entries[1].name, "Players/a.sav");
  }
}

TEST_F(SaveArchiveTest, AFileThatKeepsChangingFailsThePacking) {
  Put("Level.sav", Mixed(ZipWriter::kChunkSize + 777));
  Put("Players/a.sav", "a");
  std::vector<std::string> errors;
  logging::SetLogSinkForTesting([&](logging::LogSeverity severity, const std::string& line) {
    if (severity == logging::LOG_ERROR)
      errors.push_back(line);
  });
  int reads = 0;
  ZipSaveOptions options;
  options.after_read = [&](const std::string& entry) {
    if (entry == "Level.sav") {
      ++reads;
      std::ofstream(world_ / entry, std::ios::app) << "still writing";
    }
  };
  const bool packed = ZipSaveFolder(world_, archive_, options);
  logging::SetLogSinkForTesting(nullptr);
  EXPECT_FALSE(packed);
  EXPECT_EQ(reads, 2);
  // No archive to upload, and nothing left beside it.
  EXPECT_TRUE(std::filesystem::is_empty(out_));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Level.sav kept changing"), std::string::npos) << errors[0];
}

// The game's saves are compressed streams inside: they go out as stored blocks, at the size of
// the files; a save of mixed content is deflated where that pays. Both read back whole with every
// reader, and the archive is the same byte for byte whatever the number of workers.
TEST_F(SaveArchiveTest, GameShapedAndMixedSavesWithAnyNumberOfWorkers) {
  struct Shape {
    const char* name;
    uint64_t (*make)(const std::filesystem::path&, uint64_t);
  } shapes[] = {
      {"game-shaped", &test_support::MakeGameShapedSave},
      {"mixed", &test_support::MakeMixedSave},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    std::filesystem::remove_all(world_);
    // Level.sav spans several chunks: full and partial rounds for every number of workers.
    const uint64_t bytes = shape.make(world_, 5 * ZipWriter::kChunkSize + 4321);
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(world_))
      files += entry.is_regular_file() ? 1 : 0;

    auto pack = [&](const std::string& name, const ZipWriterOptions& writer) {
      ZipSaveOptions options;
      options.writer = writer;
      EXPECT_TRUE(ZipSaveFolder(world_, out_ / name, options));
      return ReadFile(out_ / name);
    };
    const std::string one = pack("1.zip", {.threads = 1});
    EXPECT_EQ(pack("2.zip", {.threads = 2}), one);
    EXPECT_EQ(pack("4.zip", {.threads = 4}), one);
    std::vector<ArchiveEntry> entries = ReadBack(out_ / "4.zip");
    EXPECT_EQ(entries.size(), files);
    for (const ArchiveEntry& e : entries) {
      EXPECT_TRUE(e.same) << e.name;
      EXPECT_EQ(e.method, 8) << e.name;
    }

    // Deflating everything first, and storing what did not shrink, reads back as well, and is
    // no smaller by more than a trace.
    const std::string deflated_first =
        pack("deflated-first.zip", {.threads = 2, .quick_incompressible_test = false});
    for (const ArchiveEntry& e : ReadBack(out_ / "deflated-first.zip"))
      EXPECT_TRUE(e.same) << e.name;
    EXPECT_LE(one.size(), deflated_first.size() + deflated_first.size() / 1000);
    if (shape.make == &test_support::MakeGameShapedSave) {
      // The data costs its own size plus 5 bytes a stored block; the rest is headers.
      EXPECT_LT(one.size(), bytes + bytes / 10000 + 200 * files);
    } else {
      EXPECT_LT(one.size(), bytes * 95 / 100);
    }
  }
}

class ZipWriterTest : public SaveArchiveTest {
 protected:
  std::string Pack(const std::filesystem::path& archive, unsigned threads) {
    int out = ::open(archive.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    int in = ::open((world_ / "big.bin").c_str(), O_RDONLY);
    FileInfo info;
    EXPECT_TRUE(GetFileInfo(in, &info));
    ZipWriter writer(out, {.threads = threads});
    EXPECT_EQ(writer.AddFile(in, info, "big.bin", 8), ZipWriter::AddResult::kAdded);
    EXPECT_TRUE(writer.Finish());
    ::close(in);
    ::close(out);
    return ReadFile(archive);
  }
};

TEST_F(ZipWriterTest, SameBytesWhateverTheThreadCount) {
  // Five chunks and a few bytes: full and partial rounds for every count of threads.
  Put("big.bin", Mixed(5 * ZipWriter::kChunkSize + 7));
  const std::string one = Pack(out_ / "1.zip", 1);
  for (unsigned threads : {2u, 3u, 4u, 0u}) {
    const std::filesystem::path archive = out_ / (std::to_string(threads) + ".zip");
    EXPECT_EQ(Pack(archive, threads), one) << threads << " threads";
  }
  std::vector<ArchiveEntry> entries = ReadBack(out_ / "4.zip");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].same);
}

// Deflate after a stored run starts afresh, primed with the 32 KiB before it, which here reach
// back across the chunk boundary into the text before the random bytes: the text's second copy
// costs next to nothing, and reads back right.
TEST_F(ZipWriterTest, DeflatingAfterStoredBlocksSeesTheDataBeforeThem) {
  std::mt19937 random(5);
  auto text = [&] {
    std::string lines;
    while (lines.size() < 12 * 1024)
      lines += "player " + std::to_string(random() % 100000) + " base " +
               std::to_string(random() % 1000) + "\n";
    lines.resize(12 * 1024);
    return lines;
  };
  const std::string head = Noise(ZipWriter::kChunkSize - 12 * 1024, 1);
  const std::string gap = Noise(16 * 1024, 2);  // one whole segment, stored
  const std::string first = text(), other = text();

  Put("big.bin", head + first + gap + other);
  const size_t size_without_repeat = Pack(out_ / "other.zip", 1).size();

  Put("big.bin", head + first + gap + first);
  const std::string archive = Pack(out_ / "1.zip", 1);
  EXPECT_EQ(Pack(out_ / "2.zip", 2), archive);
  std::vector<ArchiveEntry> entries = ReadBack(out_ / "1.zip");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].same);

  // The repeated text costs next to nothing, where other text of its kind costs what zlib makes
  // of it.
  uLongf packed_size = compressBound(first.size());
  std::string packed(packed_size, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                      reinterpret_cast<const Bytef*>(other.data()), other.size(), 8),
            Z_OK);
  EXPECT_LT(archive.size() + packed_size * 3 / 4, size_without_repeat);
}

TEST_F(ZipWriterTest, AFileThatReadsShortIsLeftOut) {
  Put("shrunk.sav", Mixed(2 * ZipWriter::kChunkSize));
  Put("Level.sav", "level");
  int out = ::open(archive_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ZipWriter writer(out);
  for (int level : {8, 0}) {
    int in = ::open((world_ / "shrunk.sav").c_str(), O_RDONLY);
    FileInfo info;
    EXPECT_TRUE(GetFileInfo(in, &info));
    info.size += 100;  // the file was larger when it was listed
    EXPECT_EQ(writer.AddFile(in, info, "shrunk.sav", level), ZipWriter::AddResult::kUnreadable);
    ::close(in);
  }
  int in = ::open((world_ / "Level.sav").c_str(), O_RDONLY);
  FileInfo info;
  EXPECT_TRUE(GetFileInfo(in, &info));
  EXPECT_EQ(writer.AddFile(in, info, "Level.sav", 8), ZipWriter::AddResult::kAdded);
  ::close(in);
  ASSERT_TRUE(writer.Finish());
  ::close(out);
  std::vector<ArchiveEntry> entries = ReadBack(archive_);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "Level.sav");
  EXPECT_TRUE(entries[0].same);
}

// Writing into memory gives the bytes of the file, also where an entry is cut back after its data
// went out (a dropped entry, a file that read short) and where a header is patched.
TEST_F(ZipWriterTest, MemoryGetsTheBytesOfTheFile) {
  Put("big.bin", Mixed(2 * ZipWriter::kChunkSize + 5));
  Put("Level.sav", Mixed(3000));
  Put("notes.txt", "notes");
  auto add_all = [&](ZipWriter& writer) {
    auto add = [&](const char* name, int level, uint64_t extra, ZipWriter::AddResult expected) {
      int in = ::open((world_ / name).c_str(), O_RDONLY);
      FileInfo info;
      EXPECT_TRUE(GetFileInfo(in, &info));
      info.size += extra;
      EXPECT_EQ(writer.AddFile(in, info, name, level), expected) << name;
      ::close(in);
    };
    add("Level.sav", 8, 0, ZipWriter::AddResult::kAdded);
    add("big.bin", 8, 0, ZipWriter::AddResult::kAdded);
    EXPECT_TRUE(writer.DropLastEntry());
    add("big.bin", 0, 100, ZipWriter::AddResult::kUnreadable);
    add("big.bin", 0, 0, ZipWriter::AddResult::kAdded);
    add("notes.txt", 1, 0, ZipWriter::AddResult::kAdded);
    EXPECT_TRUE(writer.Finish());
  };
  int out = ::open(archive_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  {
    ZipWriter writer(out, {.threads = 2});
    add_all(writer);
  }
  ::close(out);
  std::string memory = "left over";
  {
    ZipWriter writer(&memory, {.threads = 2});
    add_all(writer);
  }
  EXPECT_EQ(memory, ReadFile(archive_));
  EXPECT_EQ(ReadBack(archive_).size(), 3u);
}

}  // namespace

namespace {

// The archive of one fixed folder is the same byte for byte on every system (the service compares
// uploads): names in UTF-8 with slashes, entries in byte order of the names, the same deflate
// output, DOS times in local time (here UTC) and the Unix permission bits (0644 for a writable
// file on Windows).
TEST_F(SaveArchiveTest, AFixedFolderGivesTheSameBytesOnEverySystem) {
  std::optional<test_support::ScopedEnvironmentVariable> zone;
  zone.emplace("TZ", "UTC0");
  tzset();
  std::string level;
  for (int i = 0; i < 3000; ++i)
    level += "Level data line " + std::to_string(i % 97) + "\n";
  Put("Level.sav", level);
  Put("LevelMeta.sav", "meta", kTime + 3600);
  Put("old.ZIP", Noise(5000, 7));
  Put("Players/0001.sav", "one");
  Put("Players/B.sav", "capital");
  Put("Players/a.sav", "small");
  Put("\xC3\x9Cn\xC3\xAF"
      "c\xC3\xB8"
      "d\xC3\xA9 \xE4\xB8\x96\xE7\x95\x8C/x.sav",
      "unicode");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(world_)) {
    if (entry.is_regular_file())
      std::filesystem::permissions(entry.path(), std::filesystem::perms(0644));
  }
  const bool packed = ZipSaveFolder(world_, archive_, {.writer = {.threads = 2}});
  zone.reset();
  tzset();
  ASSERT_TRUE(packed);
  const std::string bytes = ReadFile(archive_);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  EXPECT_EQ(base::HexEncode(std::string_view(reinterpret_cast<char*>(digest), sizeof(digest))),
            "5B3F3A96F3D7AE1E2AAC130F1E2D329171C5198B46652C9D6A17051960EB2E6A");
}

}  // namespace
